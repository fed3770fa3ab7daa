/*
 * Fetches a node's report descriptor from sysfs and walks it item by item, looking for a Report ID
 * item. An unreadable descriptor comes back empty and so counts as having no report IDs.
 */
#include "HidReportDescriptor.h"

#include <QFile>
#include <QFileInfo>

namespace {
constexpr uint8_t LongItemPrefix = 0xFE;
constexpr int GlobalItemType = 1;
constexpr int ReportIdTag = 8;
} // namespace

bool usesReportIds(const QByteArray &descriptor) {
    const auto *bytes = reinterpret_cast<const uint8_t *>(descriptor.constData());
    const qsizetype size = descriptor.size();
    qsizetype pos = 0;
    while (pos < size) {
        const uint8_t prefix = bytes[pos];
        if (prefix == LongItemPrefix) {
            // A long item: prefix, data size, tag, then the data.
            if (pos + 1 >= size)
                return false;
            // With a data size of 2 this skips 5 bytes: three of header and two of data.
            pos += 3 + bytes[pos + 1];
            continue;
        }
        // The two size bits count 0, 1 or 2 bytes directly, but 3 stands for 4 bytes.
        const int dataSize = (prefix & 0x03) == 3 ? 4 : (prefix & 0x03);
        const int type = (prefix >> 2) & 0x03;
        const int tag = prefix >> 4;
        // Prefix 0x85, for example, splits into size 1, type 1 and tag 8, which is a match.
        if (type == GlobalItemType && tag == ReportIdTag)
            return true;
        pos += 1 + dataSize;
    }
    return false;
}

QByteArray readHidrawReportDescriptor(const QString &hidrawPath) {
    const QString name = QFileInfo(hidrawPath).fileName();
    QFile file(QStringLiteral("/sys/class/hidraw/%1/device/report_descriptor").arg(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}
