// The text of the two device-information commands, from hand-made replies.

#include "upgrade/DeviceInfoText.h"

#include <gtest/gtest.h>

namespace {

// One nine-byte slot of the query reply: the type, then start and length as four little-endian
// bytes each.
struct Region {
    uint8_t type;
    uint32_t start;
    uint32_t length;
};

// Regions are packed from byte 3 in steps of nine, so the second starts at byte 12. Six slots end
// at byte 56, right in front of the version flag at 57; a seventh would overwrite the flag, which
// is written first.
TBootPacket queryReply(uint8_t packetSize, uint8_t bytesPerAddress, uint8_t versionFlag,
                       const std::vector<Region> &regions) {
    // Zeroing the packet leaves unused slots at type 0, which must print nothing.
    TBootPacket reply{};
    reply[0] = 0x02;
    reply[1] = packetSize;
    reply[2] = bytesPerAddress;
    reply[57] = versionFlag;
    int at = 3;
    for (const Region &r : regions) {
        reply[at] = r.type;
        for (int i = 0; i < 4; ++i) {
            reply[at + 1 + i] = uint8_t(r.start >> (8 * i));
            reply[at + 5 + i] = uint8_t(r.length >> (8 * i));
        }
        at += 9;
    }
    return reply;
}

// These lines belong to the arguments 0x3A, 1 and 2 that the test below hands to queryReply();
// change both together.
const QStringList Heading = {"-----> DEVICE INFO <-----", "Packet Data Field Size:3A",
                             "Bytes Per Address:     01", "Version Flag:          02"};

// A slot without a printable type is passed over without ending the list: type 0 in the third case
// and type 9 in the last both stand in front of regions that must still appear. The closing line
// with one blank is expected even when no region prints.
TEST(DeviceInfoLines, ShowsTheRegionsOfTypeOneToFourInReplyOrder) {
    struct Case {
        const char *name;
        std::vector<Region> regions;
        QStringList regionLines;
    };
    const std::vector<Case> cases = {
        {"program only",
         {{1, 0x1000, 0x7000}},
         {"Memory Type:           Program", "Address start:         00001000",
          "Address length:        00007000"}},
        {"an Other region prints nothing", {{5, 0x2000, 0x10}}, {}},
        {"empty slots between regions are skipped",
         {{3, 0x300000, 0x0E}, {0, 0, 0}, {2, 0xF00000, 0x100}, {4, 0x200000, 8}},
         {"Memory Type:           Configuration", "Address start:         00300000",
          "Address length:        0000000E", "Memory Type:           EEPROM",
          "Address start:         00F00000", "Address length:        00000100",
          "Memory Type:           User ID", "Address start:         00200000",
          "Address length:        00000008"}},
        {"a type with no name prints nothing",
         {{9, 0x1000, 0x10}, {1, 0xABCDEF12, 0xFFFFFFFF}},
         {"Memory Type:           Program", "Address start:         ABCDEF12",
          "Address length:        FFFFFFFF"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList expected = Heading + c.regionLines + QStringList{" "};
        EXPECT_EQ(DeviceInfoText::deviceInfoLines(queryReply(0x3A, 1, 2, c.regions)), expected);
    }
}

// The 16-bit fields print as four digits and the 32-bit ones as eight. Bytes 00 10 read low byte
// first give 1000; the other way round they would give 0010.
TEST(DeviceInfoLines, ExtendedInfoReadsLittleEndianFieldsAndAlternatesTheMasks) {
    TBootPacket reply{};
    reply[0] = 0x0C;
    reply[1] = 0x00; // bootloader size 0x1000
    reply[2] = 0x10;
    reply[3] = 0x07; // application version 0x0207
    reply[4] = 0x02;
    reply[5] = 0x06; // signature address 0x00011006
    reply[6] = 0x10;
    reply[7] = 0x01;
    reply[8] = 0x00;
    reply[9] = 0x0D; // signature value 0x600D
    reply[10] = 0x60;
    reply[11] = 0x40; // erase page size 0x00000040
    // Mask i belongs to Config i / 2 + 1, as L for even i and H for odd i: i = 13 puts AD at byte
    // 28, shown as Config7H.
    for (int i = 0; i < 14; ++i)
        reply[15 + i] = uint8_t(0xA0 + i);
    reply[29] = 0xEE; // past the masks: not shown

    EXPECT_EQ(DeviceInfoText::extendedDeviceInfoLines(reply),
              (QStringList{
                  "-----> Extended DEVICE INFO <-----", "Bootloader Size:       1000",
                  "Application Version:   0207",        "Signature Address:     00011006",
                  "Signature Value:       600D",        "Erase Page Size:       00000040",
                  "Config1L Mask:         A0",          "Config1H Mask:         A1",
                  "Config2L Mask:         A2",          "Config2H Mask:         A3",
                  "Config3L Mask:         A4",          "Config3H Mask:         A5",
                  "Config4L Mask:         A6",          "Config4H Mask:         A7",
                  "Config5L Mask:         A8",          "Config5H Mask:         A9",
                  "Config6L Mask:         AA",          "Config6H Mask:         AB",
                  "Config7L Mask:         AC",          "Config7H Mask:         AD",
              }));
}

} // namespace
