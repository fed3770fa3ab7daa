#include "DesktopIdentity.h"

#include "settings/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>

namespace {
// The reverse-DNS name of the desktop entry, the metainfo file and the icon.
const QString AppId = QStringLiteral("io.github.lumarek.Lumarek");

// The installed hicolor pictures, for desktops without an icon theme that reaches them (and
// a copy installed under a prefix the desktop does not search).
QIcon installedIcon() {
    QIcon icon;
    const QDir hicolor(AppPaths::dataDir() + QStringLiteral("/../icons/hicolor"));
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString png =
            hicolor.filePath(QStringLiteral("%1x%1/apps/%2.png").arg(size).arg(AppId));
        if (QFileInfo::exists(png))
            icon.addFile(png, QSize(size, size));
    }
    return icon;
}
} // namespace

QString desktopEntryId() { return AppId; }

QString applicationTitle() { return QStringLiteral("Vera DuRa Dadadev Orivozu"); }

void applyApplicationIdentity() {
    QCoreApplication::setApplicationName(QStringLiteral("lumarek"));
    applyDesktopIdentity();
}

void applyDesktopIdentity() {
    QGuiApplication::setDesktopFileName(AppId);
    // The user's icon theme first; a copy run from the build folder has no icon at all.
    QIcon icon = QIcon::fromTheme(AppId);
    if (icon.isNull() && AppPaths::isInstalledCopy())
        icon = installedIcon();
    if (!icon.isNull())
        QGuiApplication::setWindowIcon(icon);
}
