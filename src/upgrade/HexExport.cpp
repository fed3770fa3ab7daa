/*
 * Writes a stretch of a memory image as Intel HEX text. The export loop cuts the range into
 * records of at most 16 bytes, puts an upper-address record before the first one and at each new
 * 64 KB segment, and closes with the end record. An empty range gives the end record alone.
 */
#include "HexExport.h"

#include <algorithm>

namespace {

constexpr uint32_t BytesPerRecord = 16;
constexpr uint8_t RecordData = 0x00;
constexpr uint8_t RecordEndOfFile = 0x01;
constexpr uint8_t RecordLinearAddress = 0x04;

void appendRecord(QByteArray &text, uint8_t type, uint16_t address, const uint8_t *data,
                  uint32_t count) {
    uint8_t sum = uint8_t(count) + uint8_t(address >> 8) + uint8_t(address) + type;
    QByteArray line = ":";
    const auto hexByte = [&line](uint8_t b) {
        line += QByteArray::number(b, 16).rightJustified(2, '0').toUpper();
    };
    hexByte(uint8_t(count));
    hexByte(uint8_t(address >> 8));
    hexByte(uint8_t(address));
    hexByte(type);
    for (uint32_t i = 0; i < count; ++i) {
        hexByte(data[i]);
        sum += data[i];
    }
    // The checksum brings the sum of the record's bytes to 0 modulo 256: the end record sums to 1,
    // so it ends in FF.
    hexByte(uint8_t(0u - sum));
    text += line + '\n';
}

} // namespace

QByteArray ExportHexFile(const ProgramDataType &Image, uint32_t StartAddress, uint32_t EndAddress) {
    QByteArray text;
    uint32_t upper = 0;
    bool upperWritten = false;
    uint64_t address = StartAddress;
    while (address < EndAddress) {
        const uint32_t high = uint32_t(address >> 16);
        // The flag forces the first address record even when the upper half is 0, the initial
        // value of upper.
        if (!upperWritten || high != upper) {
            const uint8_t value[2] = {uint8_t(high >> 8), uint8_t(high)};
            appendRecord(text, RecordLinearAddress, 0, value, 2);
            upper = high;
            upperWritten = true;
        }
        // A record stops at the segment's end because its address has only 16 bits: from 0xFFF8 it
        // takes 8 bytes.
        const uint64_t segmentEnd = (uint64_t(high) + 1) << 16;
        const uint32_t count = uint32_t(
            std::min<uint64_t>({BytesPerRecord, EndAddress - address, segmentEnd - address}));
        uint8_t data[BytesPerRecord];
        // Addresses past the end of the image are written as 0xFF.
        for (uint32_t i = 0; i < count; ++i)
            data[i] = address + i < Image.size() ? Image[address + i] : uint8_t(0xFF);
        appendRecord(text, RecordData, uint16_t(address), data, count);
        address += count;
    }
    appendRecord(text, RecordEndOfFile, 0, nullptr, 0);
    return text;
}
