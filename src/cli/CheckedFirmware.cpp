/*
 * Checks the bytes of a HEX file once and then words what was found for the user. load() reads the
 * file and hands the bytes to fromText(), which scans and hashes them, so both ways in end in the
 * same check. A caller gets an object only if the scan found no error and at least one data byte.
 * The region methods compare nothing by themselves: they word the import summary and the ranges
 * the caller passes in, so they make sense only after an import.
 */
#include "CheckedFirmware.h"

#include "AddressText.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

namespace {

QString span(const HexByteSpan &bytes) { return spanText(bytes.first, bytes.last); }

QString bytesText(uint64_t count) {
    return count == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(count);
}

} // namespace

std::optional<CheckedFirmware> CheckedFirmware::load(const QString &path, QString &error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    // One byte more than the limit tells a file that is too large (or endless) from one that
    // just fits.
    const QByteArray text = file.read(MaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    // A file of exactly 67108864 bytes passes; with one byte more, the read above returns 67108865
    // and the file is refused.
    if (text.size() > MaxFileBytes) {
        error = QStringLiteral("%1 is larger than %2 MiB: not a firmware file")
                    .arg(path)
                    .arg(MaxFileBytes / (1024 * 1024));
        return std::nullopt;
    }
    return fromText(path, text, error);
}

std::optional<CheckedFirmware> CheckedFirmware::fromText(const QString &path,
                                                         const QByteArray &text, QString &error) {
    CheckedFirmware firmware;
    // The path serves messages only: nothing is opened here, which is why a worker can pass the
    // name of a file it reads from standard input.
    firmware.m_path = path;
    firmware.m_text = text;
    QBuffer buffer;
    // setData() has no effect on an open buffer, so it has to come before open().
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    firmware.m_scan = ScanHexFile(buffer);
    if (!firmware.m_scan.error.isEmpty()) {
        error = QStringLiteral("%1, line %2: %3")
                    .arg(path)
                    .arg(firmware.m_scan.errorLine)
                    .arg(firmware.m_scan.error);
        return std::nullopt;
    }
    // A file can scan without an error and still carry no data; refusing it here keeps such a file
    // from reaching a board.
    if (firmware.m_scan.fileBytes == 0) {
        error = QStringLiteral("%1 holds no data record: there is nothing to program").arg(path);
        return std::nullopt;
    }
    firmware.m_sha256 =
        QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
    return firmware;
}

QString CheckedFirmware::fileName() const { return QFileInfo(m_path).fileName(); }

QString CheckedFirmware::summaryLine() const {
    // Bytes written by more than one record are taken off the total: 1000 bytes with 16 rewritten
    // are shown as 984. All places are filled in one arg() call, so a "%1" in the file name is not
    // taken for a place marker.
    return QStringLiteral("%1: %2 of data at %3, SHA-256 %4")
        .arg(fileName(), bytesText(m_scan.fileBytes - m_scan.rewritten.bytes), span(m_scan.outside),
             m_sha256.left(16));
}

QStringList CheckedFirmware::warnings() const {
    if (m_scan.rewritten.bytes == 0)
        return {};
    return {QStringLiteral("%1 of %2 (%3) are written by more than one record; the last one "
                           "counts")
                .arg(bytesText(m_scan.rewritten.bytes), fileName(), span(m_scan.rewritten))};
}

QStringList
CheckedFirmware::regionLines(const HexSummary &imported,
                             const std::array<MemoryRangeRec, MemRangeCount> &ranges) const {
    QStringList lines;
    for (int slot = MemProgram; slot <= MemConfig; ++slot) {
        const MemoryRangeRec &range = ranges[size_t(slot)];
        // An entry counts as reported only if it carries its own slot number; a region that does
        // not is left out of the lines.
        if (range.MemoryRange != slot)
            continue;
        QString text = QStringLiteral("  %1 for the %2 region %3")
                           .arg(bytesText(imported.regionBytes[size_t(slot)]),
                                MemRangeNames[size_t(slot)], regionSpanText(range));
        // Data for the other regions is counted by the import but not programmed, so the line says
        // so instead of letting the count suggest otherwise.
        if (slot != MemProgram && imported.regionBytes[size_t(slot)] > 0)
            text += QStringLiteral(" (not written: only the program region is programmed)");
        lines << text;
    }
    return lines;
}

QStringList CheckedFirmware::regionWarnings(const HexSummary &imported) const {
    QStringList warnings;
    if (imported.unplaced.bytes > 0) {
        const int slot = imported.unplacedSlot;
        // The slot is checked against both ends before it indexes MemRangeNames; a value outside
        // them gets the neutral wording.
        const QString region =
            slot > MemNone && slot < MemRangeCount
                ? QStringLiteral("the %1 region").arg(MemRangeNames[size_t(slot)])
                : QStringLiteral("a region");
        warnings << QStringLiteral("%1 of %2 %3 inside %4 but %5 no place in the image (%6); %7 "
                                   "ignored")
                        .arg(bytesText(imported.unplaced.bytes), fileName(),
                             imported.unplaced.bytes == 1 ? QStringLiteral("lies")
                                                          : QStringLiteral("lie"),
                             region,
                             imported.unplaced.bytes == 1 ? QStringLiteral("has")
                                                          : QStringLiteral("have"),
                             span(imported.unplaced),
                             imported.unplaced.bytes == 1 ? QStringLiteral("it is")
                                                          : QStringLiteral("they are"));
    }
    // Separate from the case above: one import can drop bytes for both reasons and then gives two
    // warnings.
    if (imported.outside.bytes > 0)
        warnings << QStringLiteral("%1 of %2 %3 outside every region the bootloader reports (%4); "
                                   "%5 ignored")
                        .arg(bytesText(imported.outside.bytes), fileName(),
                             imported.outside.bytes == 1 ? QStringLiteral("lies")
                                                         : QStringLiteral("lie"),
                             span(imported.outside),
                             imported.outside.bytes == 1 ? QStringLiteral("it is")
                                                         : QStringLiteral("they are"));
    return warnings;
}

QString CheckedFirmware::programRegionProblem(
    const HexSummary &imported, const std::array<MemoryRangeRec, MemRangeCount> &ranges) const {
    // An empty string is the caller's leave to go on, so one byte in the program region is enough.
    if (imported.regionBytes[MemProgram] > 0)
        return {};
    const MemoryRangeRec &range = ranges[MemProgram];
    // The span is named only if the program region was reported; otherwise the place marker is
    // filled with nothing and the sentence still reads well.
    const QString where = range.MemoryRange == MemProgram
                              ? QStringLiteral(" %1").arg(regionSpanText(range))
                              : QString();
    return QStringLiteral("%1 holds nothing for the program region%2; the board was left as it "
                          "was")
        .arg(fileName(), where);
}
