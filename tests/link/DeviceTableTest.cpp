/*
 * Checks the conversion of configured texts to numbers and the table that maps vendor and product
 * ids to device entries. AddHIDDevice turns its two texts into ids with the same number formats
 * that StrToInt accepts, and FindHIDDevice and UpdateHIDDevice later match on those ids.
 * InitHIDDeviceList comes first, as it puts the bootloader at index 0; boards follow behind it.
 */
#include "LinkTestDoubles.h"
#include "link/HIDInterface.h"

#include <gtest/gtest.h>

using namespace linktest;

namespace {

// Hex is taken as 32 bits, so $FFFFFFFF gives -1, while decimal must fit the signed range. The
// smallest value is written as -2147483647 - 1 because 2147483648 itself does not fit an int.
TEST(StrToIntTest, AcceptsDecimalAndBothHexForms) {
    struct Case {
        const char *text;
        int value;
    };
    const Case cases[] = {
        {"0", 0},
        {"61", 61},
        {"0000", 0},
        {"+7", 7},
        {"-12", -12},
        {"$F0", 0xF0},
        {"$04d8", 0x04D8},
        {"0x3C", 0x3C},
        {"0X3c", 0x3C},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"$FFFFFFFF", -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StrToInt(QString::fromLatin1(c.text)), c.value) << c.text;
}

// Spaces are not trimmed, a sign is not allowed before $, and a prefix needs at least one digit.
// $100000000 needs 33 bits and is too large.
TEST(StrToIntTest, RejectsEverythingElseInThePlatformsWords) {
    for (const char *text : {"", "abc", "12a", " 61", "61 ", "1.5", "0x", "$", "$G", "-$10", "+-1",
                             "-", "2147483648", "-2147483649", "$100000000", "0x1 "}) {
        try {
            StrToInt(QString::fromLatin1(text));
            ADD_FAILURE() << "'" << text << "' was accepted";
        } catch (const ConversionError &error) {
            // The message repeats the text unchanged, including its spaces or an empty text.
            EXPECT_EQ(std::string(error.what()),
                      "'" + std::string(text) + "' is not a valid integer value");
        }
    }
}

TEST(DeviceTableTest, StartsWithTheBootloader) {
    HIDDeviceTable table;
    // Entries from before must vanish: three are put in, and only the bootloader may be left after
    // the call.
    table.HIDDeviceList.resize(3);
    table.InitHIDDeviceList();
    ASSERT_EQ(table.HIDDeviceList.size(), 1u);
    const THIDInfo &boot = table.HIDDeviceList[0];
    EXPECT_EQ(boot.VID, 0x04D8);
    EXPECT_EQ(boot.PID, 0x003C);
    // The texts are the decimal forms of the ids: 0x04D8 is 1240 and 0x003C is 60.
    EXPECT_EQ(boot.VIDStr, "1240");
    EXPECT_EQ(boot.PIDStr, "60");
    EXPECT_EQ(boot.Info, "Bootloader");
    EXPECT_TRUE(boot.BootLoader);
    EXPECT_FALSE(boot.InitDone);
}

// The texts are kept as they were typed, next to the converted ids. The boot loader flag depends
// on the vendor text, not on its value: "1240" sets it, "0x4D8" does not, although both give
// 0x04D8. Ids are cut to 16 bits, so 70000 becomes 4464 and -1 becomes 0xFFFF.
TEST(DeviceTableTest, BoardEntryFromConfiguredTexts) {
    struct Case {
        const char *vid, *pid;
        uint16_t vendor, product;
        bool bootLoader;
    };
    const Case cases[] = {
        {"1240", "61", 0x04D8, 0x003D, true},
        {"0", "0x3C", 0, 0x3C, false},
        {"$F0", "0X3c", 0xF0, 0x3C, false},
        {"0x4D8", "61", 0x04D8, 61, false}, // same vendor, but not spelt "1240"
        {"70000", "-1", 70000 & 0xFFFF, 0xFFFF, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.vid << "/" << c.pid);
        HIDDeviceTable table;
        table.InitHIDDeviceList();
        // The result 1 is the index of the new entry, behind the bootloader.
        EXPECT_EQ(table.AddHIDDevice(c.vid, c.pid, BoardInfo), 1);
        ASSERT_EQ(table.HIDDeviceList.size(), 2u);
        const THIDInfo &board = table.HIDDeviceList[1];
        EXPECT_EQ(board.VID, c.vendor);
        EXPECT_EQ(board.PID, c.product);
        EXPECT_EQ(board.VIDStr, c.vid);
        EXPECT_EQ(board.PIDStr, c.pid);
        EXPECT_EQ(board.Info, BoardInfo);
        EXPECT_EQ(board.BootLoader, c.bootLoader);
        EXPECT_FALSE(board.InitDone);
    }
}

// Either text can be the bad one. Both must be converted before an entry is added, or a
// half-filled one would stay in the table after the exception.
TEST(DeviceTableTest, TextThatIsNoNumberAddsNothing) {
    HIDDeviceTable table;
    table.InitHIDDeviceList();
    EXPECT_THROW(table.AddHIDDevice("1240", "sixty-one", BoardInfo), ConversionError);
    EXPECT_THROW(table.AddHIDDevice("vendor", "61", BoardInfo), ConversionError);
    EXPECT_EQ(table.HIDDeviceList.size(), 1u);
}

TEST(DeviceTableTest, FindAndUpdateMatchVendorAndProduct) {
    HIDDeviceTable table;
    table.InitHIDDeviceList();
    table.AddHIDDevice("1240", "61", BoardInfo);
    // Same ids as the entry before, to show which of two matches is used.
    table.AddHIDDevice("1240", "61", QStringLiteral("Second board"));

    THIDInfo info;
    // Only the vendor differs from the board's ids, so a match on the product alone would be
    // noticed.
    RecordingHidDevice stranger(65, 0x1234, 0x003D);
    EXPECT_FALSE(table.FindHIDDevice(&stranger, info));
    EXPECT_FALSE(table.FindHIDDevice(nullptr, info));

    RecordingHidDevice board(65, 0x04D8, 0x003D);
    ASSERT_TRUE(table.FindHIDDevice(&board, info));
    EXPECT_EQ(info.Info, BoardInfo); // the first match wins

    info.InitDone = true;
    // info is a copy, so the change reaches the table only through this call. It goes to the first
    // entry with these ids; the second board keeps its old flag.
    table.UpdateHIDDevice(info);
    EXPECT_TRUE(table.HIDDeviceList[1].InitDone);
    EXPECT_FALSE(table.HIDDeviceList[2].InitDone);
    EXPECT_FALSE(table.HIDDeviceList[0].InitDone);

    // Ids that are not in the table: the update must neither add an entry nor change one.
    THIDInfo unknown;
    unknown.VID = 1;
    unknown.PID = 2;
    unknown.InitDone = true;
    // A copy, so that the table can be compared with its state before the call.
    const std::vector<THIDInfo> before = table.HIDDeviceList;
    table.UpdateHIDDevice(unknown);
    // Checked first, because the loop below indexes both lists by the old size.
    ASSERT_EQ(table.HIDDeviceList.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(table.HIDDeviceList[i].InitDone, before[i].InitDone);
}

} // namespace
