#include "BootLog.h"
#include "HexSummary.h"
#include "PICUpgradeUtils.h"

#include <QByteArray>
#include <QIODevice>
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

namespace {

const QString NotFormatted = QStringLiteral("Hex file is not formatted correctly");
const QString ChecksumBad = QStringLiteral("Line checksum is bad");
const QString DataLineBad = QStringLiteral("Formatting error in line");
const QString AddressLineBad = QStringLiteral("Formatting error in line of linear address record");

constexpr qint64 ReadChunk = 1 << 20;
// The longest record a HEX file can hold: ':', count, address, type, 255 data bytes and the
// checksum. A longer line is not read to its end.
constexpr size_t MaxRecordLine = 1 + 2 + 4 + 2 + 2 * 255 + 2;

constexpr uint8_t RecordData = 0x00;
constexpr uint8_t RecordSegmentAddress = 0x02;
constexpr uint8_t RecordLinearAddress = 0x04;

constexpr std::array<int8_t, 256> makeHexDigits() {
    std::array<int8_t, 256> digits{};
    digits.fill(-1);
    for (int c = '0'; c <= '9'; ++c)
        digits[c] = int8_t(c - '0');
    for (int c = 'A'; c <= 'F'; ++c) {
        digits[c] = int8_t(c - 'A' + 10);
        digits[c + ('a' - 'A')] = int8_t(c - 'A' + 10);
    }
    return digits;
}
constexpr std::array<int8_t, 256> HexDigits = makeHexDigits();

// A run of hex digits as one unsigned 32-bit number; false when empty, when any character is
// not a digit, or when the value does not fit.
bool hexValue(const char *text, size_t length, uint32_t &value) {
    if (length == 0)
        return false;
    uint64_t result = 0;
    for (size_t i = 0; i < length; ++i) {
        const int digit = HexDigits[uint8_t(text[i])];
        if (digit < 0)
            return false;
        result = result << 4 | uint64_t(digit);
        if (result > 0xFFFFFFFFu)
            return false;
    }
    value = uint32_t(result);
    return true;
}

bool hexByte(const char *text, uint8_t &value) {
    const int high = HexDigits[uint8_t(text[0])];
    const int low = HexDigits[uint8_t(text[1])];
    if (high < 0 || low < 0)
        return false;
    value = uint8_t(high << 4 | low);
    return true;
}

// The regions that can receive HEX bytes, copied out of the state once per import so that
// the per-byte lookup touches nothing else.
struct Region {
    uint32_t start = 0;
    uint32_t end = 0;
    uint32_t bytesPerAddress = 0;
    uint32_t base = 0;
    int slot = MemNone;
};

struct RegionMap {
    std::array<Region, 3> regions;
    int count = 0;

    static RegionMap fromState(const BootloaderState &state) {
        RegionMap map;
        for (int slot = MemProgram; slot <= MemOther; ++slot) {
            const MemoryRangeRec &range = state.DeviceData.MemoryRanges[slot];
            uint32_t bytesPerAddress = 0;
            switch (range.MemoryRange) {
            case MemProgram:
                bytesPerAddress = state.BytesPerAddressProgram;
                break;
            case MemEEPROM:
                bytesPerAddress = state.BytesPerAddressEEPROM;
                break;
            case MemConfig:
                bytesPerAddress = state.BytesPerAddressConfig;
                break;
            default:
                continue; // user-ID and other regions never receive data
            }
            // Without a byte count per address no address can be mapped into the region.
            if (bytesPerAddress == 0)
                continue;
            Region &region = map.regions[map.count++];
            region.start = range.MemoryStart;
            region.end = range.MemoryEnd;
            region.bytesPerAddress = bytesPerAddress;
            region.base = range.MemoryRange == MemProgram ? range.MemoryStart : range.DataBufferPtr;
            region.slot = range.MemoryRange;
        }
        return map;
    }

    // Whether the HEX address lies in a region; index is its ProgramData index (0: no place)
    // and slot the region's type.
    bool map(uint32_t address, uint32_t &index, int &slot) const {
        for (int i = 0; i < count; ++i) {
            const Region &region = regions[i];
            const uint32_t b = region.bytesPerAddress;
            const uint32_t device = b == 1 ? address : address / b;
            if (device < region.start || device >= region.end)
                continue;
            if (region.start == 0)
                index = 0;
            else
                index = (address - device * b) + (device - region.start) * b + region.base;
            slot = region.slot;
            return true;
        }
        index = 0;
        slot = MemNone;
        return false;
    }
};

// Reads records into an image through a region map, counting every data byte's fate. Without
// an image (a scan) it keeps the data records' spans to find addresses written twice.
class HexImporter {
  public:
    HexImporter(const RegionMap &regions, ProgramDataType *image, HexSummary &summary)
        : m_regions(regions), m_image(image), m_summary(summary) {
        if (m_image)
            m_owner.assign(m_image->size(), int8_t(MemNone));
    }

    // Handles one line (without its line end). False, with the message set, on an error.
    bool handleLine(const char *line, size_t length, int lineNumber) {
        if (length < 11 || line[0] != ':')
            return fail(NotFormatted);

        uint8_t count = 0, addressHigh = 0, addressLow = 0, type = 0;
        if (!hexByte(line + 1, count) || !hexByte(line + 3, addressHigh) ||
            !hexByte(line + 5, addressLow) || !hexByte(line + 7, type))
            return notHex(lineNumber);
        const size_t checksumAt = 9 + 2 * size_t(count);
        uint32_t checksum = 0;
        if (checksumAt >= length || !hexValue(line + checksumAt, length - checksumAt, checksum))
            return notHex(lineNumber);

        uint8_t data[255];
        unsigned sum = count + addressHigh + addressLow + type;
        for (int i = 0; i < count; ++i) {
            if (!hexByte(line + 9 + 2 * i, data[i]))
                return notHex(lineNumber);
            sum += data[i];
        }
        if (uint8_t(0u - sum) != checksum)
            return fail(ChecksumBad);

        const bool exactLength = length == 2 * size_t(count) + 11;
        switch (type) {
        case RecordData:
            if (!exactLength)
                return fail(DataLineBad);
            storeData(m_base + (uint32_t(addressHigh) << 8 | addressLow), data, count);
            break;
        case RecordSegmentAddress:
        case RecordLinearAddress: {
            if (!exactLength)
                return fail(AddressLineBad);
            uint32_t value = 0;
            hexValue(line + 9, std::min<size_t>(4, length - 9), value);
            m_base = type == RecordSegmentAddress ? value * 16 : value * 65536;
            break;
        }
        default:
            break; // end of file and the start-address records change nothing here
        }
        return true;
    }

    // After a scan: the addresses that more than one data record writes.
    void findRewritten() {
        std::sort(m_spans.begin(), m_spans.end());
        uint64_t coveredTo = 0; // one past the highest address written so far
        for (const auto &[start, count] : m_spans) {
            const uint64_t end = uint64_t(start) + uint64_t(count);
            for (uint64_t address = start; address < std::min(end, coveredTo); ++address)
                m_summary.rewritten.add(uint32_t(address));
            coveredTo = std::max(coveredTo, end);
        }
    }

    bool storedAny() const { return m_stored; }
    const QString &error() const { return m_error; }

  private:
    bool fail(const QString &message) {
        m_error = message;
        return false;
    }

    bool notHex(int lineNumber) {
        return fail(QStringLiteral("Invalid hexadecimal number in line %1").arg(lineNumber));
    }

    void storeData(uint32_t address, const uint8_t *data, int count) {
        m_summary.fileBytes += uint64_t(count);
        if (!m_image) {
            m_spans.emplace_back(address, count);
            for (int i = 0; i < count; ++i)
                m_summary.outside.add(address + uint32_t(i));
            return;
        }
        uint8_t *image = m_image->data();
        const size_t imageSize = m_image->size();
        uint32_t index = 0;
        int slot = MemNone;
        for (int i = 0; i < count; ++i) {
            const uint32_t byteAddress = address + uint32_t(i);
            if (!m_regions.map(byteAddress, index, slot)) {
                m_summary.outside.add(byteAddress);
                continue;
            }
            // A byte at index 0, or past the image, has no place to be held: dropped.
            if (index == 0 || index >= imageSize) {
                if (m_summary.unplaced.bytes == 0)
                    m_summary.unplacedSlot = slot;
                m_summary.unplaced.add(byteAddress);
                continue;
            }
            image[index] = data[i];
            m_stored = true;
            int8_t &owner = m_owner[index];
            if (owner != MemNone) {
                m_summary.rewritten.add(byteAddress);
                --m_summary.regionBytes[size_t(owner)];
            }
            owner = int8_t(slot);
            ++m_summary.regionBytes[size_t(slot)];
        }
        bootState().HexBufferPtr = index;
    }

    const RegionMap &m_regions;
    ProgramDataType *m_image;
    HexSummary &m_summary;
    // The region type that placed each image byte, so that a byte written twice counts once.
    std::vector<int8_t> m_owner;
    std::vector<std::pair<uint32_t, int>> m_spans;
    uint32_t m_base = 0;
    bool m_stored = false;
    QString m_error;
};

// Feeds the file's lines to the importer; the error (empty: none) and its line go into the
// summary.
void readHexLines(QIODevice &F, HexImporter &importer, HexSummary &summary) {
    // Read in chunks: a file that is not HEX at all stops at its first line, however big.
    QByteArray buffer;
    qsizetype used = 0;
    int lineNumber = 0;
    bool atEnd = false;
    QString error;
    while (!atEnd && error.isEmpty()) {
        buffer.remove(0, used);
        used = 0;
        const qsizetype kept = buffer.size();
        buffer.resize(kept + ReadChunk);
        const qint64 got = F.read(buffer.data() + kept, ReadChunk);
        if (got < 0) {
            error = QStringLiteral("Could not read the HEX file: %1").arg(F.errorString());
            break;
        }
        buffer.resize(kept + got);
        atEnd = got == 0;

        const char *const begin = buffer.constData();
        const char *const end = begin + buffer.size();
        const char *position = begin;
        while (position < end) {
            // Never further than one record past the line's start, so that a file without
            // line ends is neither scanned again for every chunk nor held whole.
            const char *const scanEnd =
                end - position > qsizetype(MaxRecordLine) ? position + MaxRecordLine + 1 : end;
            const char *lineEnd = position;
            while (lineEnd < scanEnd && *lineEnd != '\n' && *lineEnd != '\r')
                ++lineEnd;
            if (size_t(lineEnd - position) > MaxRecordLine) {
                ++lineNumber;
                error = QStringLiteral("Line %1 is longer than any HEX record").arg(lineNumber);
                break;
            }
            // The rest of this line, or the LF of its CR LF, may still be in the file.
            if (!atEnd && (lineEnd == end || (*lineEnd == '\r' && lineEnd + 1 == end)))
                break;
            ++lineNumber;
            if (!importer.handleLine(position, size_t(lineEnd - position), lineNumber)) {
                error = importer.error();
                break;
            }
            position = lineEnd;
            if (position < end && *position == '\r')
                ++position;
            if (position < end && *position == '\n')
                ++position;
        }
        used = position - begin;
    }
    F.close();
    summary.error = error;
    summary.errorLine = error.isEmpty() ? 0 : lineNumber;
}

} // namespace

bool MapHexAddress(uint32_t HexAddress) {
    BootloaderState &state = bootState();
    uint32_t index = 0;
    int slot = MemNone;
    const bool inRange = RegionMap::fromState(state).map(HexAddress, index, slot);
    state.HexBufferPtr = index;
    return inRange;
}

bool ImportHexFile(QIODevice &F, HexSummary *summary) {
    BootloaderState &state = bootState();
    std::fill(state.ProgramData.begin(), state.ProgramData.end(), uint8_t(0xFF));

    HexSummary counted;
    const RegionMap regions = RegionMap::fromState(state);
    HexImporter importer(regions, &state.ProgramData, counted);
    readHexLines(F, importer, counted);
    const bool stored = importer.storedAny();
    if (summary)
        *summary = counted;

    if (!counted.error.isEmpty()) {
        qCWarning(lcBoot).noquote()
            << "HEX import stopped at line" << counted.errorLine << ":" << counted.error;
        if (UpgradeConsole *console = upgradeConsole())
            console->ErrorInHexFile(counted.error);
        return false;
    }
    if (stored) {
        writeUpgradeLine(QStringLiteral("Hex File imported successfully."));
        return true;
    }
    writeUpgradeLine(QStringLiteral("Nothing was imported!"));
    return false;
}

HexSummary ScanHexFile(QIODevice &F) {
    HexSummary summary;
    const RegionMap none;
    HexImporter importer(none, nullptr, summary);
    readHexLines(F, importer, summary);
    importer.findRewritten();
    return summary;
}
