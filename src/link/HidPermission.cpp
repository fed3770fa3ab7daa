/*
 * Tells a refusal of access from other open failures and words the message for the user.
 */
#include "HidPermission.h"

#include <QFile>
#include <cerrno>
#include <unistd.h>

bool lacksHidPermission(const QString &path, int openErrno) {
    if (openErrno == EACCES || openErrno == EPERM)
        return true;
    const QByteArray native = QFile::encodeName(path);
    // Asked when the open's errno did not settle it; a missing node gives ENOENT here and so
    // false.
    return ::access(native.constData(), R_OK | W_OK) != 0 && errno == EACCES;
}

QString hidPermissionMessage(const QString &path, uint16_t vendorId, uint16_t productId) {
    const auto hex4 = [](uint16_t id) {
        // Pads to four digits: 0x3EB becomes "03EB".
        return QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0')).toUpper();
    };
    return QStringLiteral("Permission denied opening %1 (vendor %2, product %3). Install the udev "
                          "rule %4 (see README) and plug the board in again.")
        .arg(path, hex4(vendorId), hex4(productId), HidUdevRuleName);
}
