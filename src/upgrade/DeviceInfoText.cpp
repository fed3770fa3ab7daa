/*
 * Turns the raw bytes of two bootloader replies into console lines. Each public function reads its
 * packet at fixed offsets, joins multi-byte fields with littleEndian() and prints them with hex().
 * Nothing is kept between calls, so the text depends only on the packet passed in.
 */
#include "DeviceInfoText.h"

namespace DeviceInfoText {

namespace {

// The digit count is a minimum width: hex(0x1C00, 8) gives 00001C00, and a longer value is not
// cut.
QString hex(uint32_t value, int digits) {
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

// Starts at the last byte, the most significant one, and shifts it up: the two bytes 00 1C give
// 0x1C00. More than four bytes would not fit the result.
uint32_t littleEndian(const TBootPacket &packet, int at, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | packet[at + i];
    return value;
}

// Regions of type 1 to 4 are shown; an empty slot or an "Other" region prints nothing.
void ShowMemoryRange(QStringList &lines, uint8_t type, uint32_t start, uint32_t length) {
    // The check also keeps the type, a byte from the device, inside MemRangeNames.
    if (type < MemProgram || type > MemUserID)
        return;
    lines << QStringLiteral("Memory Type:           ") + MemRangeNames[type]
          << QStringLiteral("Address start:         ") + hex(start, 8)
          << QStringLiteral("Address length:        ") + hex(length, 8);
}

// The query reply's six region entries: type, start and length, nine bytes apart.
constexpr int RegionEntryOffset = 3;
constexpr int RegionEntrySize = 9;

} // namespace

QStringList deviceInfoLines(const TBootPacket &BootInfo) {
    QStringList lines;
    lines << QStringLiteral("-----> DEVICE INFO <-----")
          << QStringLiteral("Packet Data Field Size:") + hex(BootInfo[1], 2)
          << QStringLiteral("Bytes Per Address:     ") + hex(BootInfo[2], 2)
          << QStringLiteral("Version Flag:          ") + hex(BootInfo[57], 2);
    // The last entry starts at 3 + 5 * 9 = 48 and its length ends at byte 56, just before the
    // version flag at 57.
    for (int entry = 0; entry < MemRangeCount; ++entry) {
        const int at = RegionEntryOffset + entry * RegionEntrySize;
        ShowMemoryRange(lines, BootInfo[at], littleEndian(BootInfo, at + 1, 4),
                        littleEndian(BootInfo, at + 5, 4));
    }
    lines << QStringLiteral(" ");
    return lines;
}

QStringList extendedDeviceInfoLines(const TBootPacket &ExtBootInfo) {
    QStringList lines;
    lines << QStringLiteral("-----> Extended DEVICE INFO <-----")
          << QStringLiteral("Bootloader Size:       ") + hex(littleEndian(ExtBootInfo, 1, 2), 4)
          << QStringLiteral("Application Version:   ") + hex(littleEndian(ExtBootInfo, 3, 2), 4)
          << QStringLiteral("Signature Address:     ") + hex(littleEndian(ExtBootInfo, 5, 4), 8)
          << QStringLiteral("Signature Value:       ") + hex(littleEndian(ExtBootInfo, 9, 2), 4)
          << QStringLiteral("Erase Page Size:       ") + hex(littleEndian(ExtBootInfo, 11, 4), 8);
    // The masks are byte pairs, low before high: n = 1 reads bytes 15 and 16, n = 7 reads 27 and
    // 28.
    for (int n = 1; n <= 7; ++n) {
        lines << QStringLiteral("Config%1L Mask:         ").arg(n) + hex(ExtBootInfo[13 + 2 * n], 2)
              << QStringLiteral("Config%1H Mask:         ").arg(n) +
                     hex(ExtBootInfo[14 + 2 * n], 2);
    }
    return lines;
}

} // namespace DeviceInfoText
