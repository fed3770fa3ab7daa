/*
 * Checks the bytes that reach a device when a command is framed by BuildPacket and sent by
 * SendReport. A recording device takes the place of real hardware and keeps each report it is
 * given. The target is passed through linkState().CurrentHID, which is global and is used up by
 * one send, so it must be set again before the next. sendBoardCommand covers the whole path in one
 * call.
 */
#include "LinkTestDoubles.h"
#include "link/BoardCommands.h"
#include "link/SerialProcesses.h"

#include <gtest/gtest.h>

using namespace linktest;

namespace {

// Padding that fills an expected report up to its full length.
Bytes zeros(size_t n) { return Bytes(n, 0); }

class BoardPacketTest : public ::testing::Test {
  protected:
    // CurrentHID is global; without the reset a pointer to a device of an earlier test could
    // remain.
    void SetUp() override { resetLinkState(); }
};

// A report has 65 bytes: a leading 00, then FF FF, command, payload length, payload and FE, then
// zeros. The status request uses 7 of them, which leaves 58; the charger command uses 11, which
// leaves 54.
TEST_F(BoardPacketTest, BoardCommandsReachTheDeviceAsOneZeroPaddedReport) {
    struct Case {
        const char *name;
        uint8_t command;
        std::vector<uint8_t> payload;
        Bytes expected;
    };
    const Case cases[] = {
        {"status request", cmdGetStatus, {0x00}, hex("00 FF FF 23 01 00 FE") + zeros(58)},
        // Charger 2 ("Charger #1"), both potentiometer words 256, high byte first.
        {"charger current",
         cmdSetChargerCurrent,
         {0x02, 0x01, 0x00, 0x01, 0x00},
         hex("00 FF FF 21 05 02 01 00 01 00 FE") + zeros(54)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingHidDevice device;
        TPacketBuffer payload{};
        // The payload starts at index 1 of the buffer, not at 0.
        std::copy(c.payload.begin(), c.payload.end(), payload.begin() + 1);
        uint8_t length = static_cast<uint8_t>(c.payload.size());
        // length goes in as the payload size and comes back as the count to send, so SendReport
        // must get the changed value.
        const TPacketBuffer packet = BuildPacket(length, c.command, payload);
        linkState().CurrentHID = &device;
        EXPECT_TRUE(SendReport(packet, length, 0));
        ASSERT_EQ(device.writes.size(), 1u);
        EXPECT_EQ(device.writes[0], c.expected);
    }
}

TEST_F(BoardPacketTest, StatusRequestThroughTheBoardCommandPath) {
    RecordingHidDevice device;
    EXPECT_TRUE(sendBoardCommand(&device, cmdGetStatus, {0x00}));
    ASSERT_EQ(device.writes.size(), 1u);
    EXPECT_EQ(device.writes[0], hex("00 FF FF 23 01 00 FE") + zeros(58));
    // The path through sendBoardCommand must not leave a pointer to the local device behind
    // either.
    EXPECT_EQ(linkState().CurrentHID, nullptr);
}

TEST_F(BoardPacketTest, EmptyPayloadFramesFiveBytesAndCountsSix) {
    TPacketBuffer payload{};
    payload.fill(0xAA); // nothing of it may leak into the packet
    uint8_t length = 0;
    const TPacketBuffer packet = BuildPacket(length, cmdACK, payload);
    // The count is one more than the five framed bytes, so it is not the size of the frame.
    EXPECT_EQ(length, 6);
    EXPECT_EQ(Bytes(packet.begin(), packet.begin() + 5), hex("FF FF F0 00 FE"));
    EXPECT_TRUE(std::all_of(packet.begin() + 5, packet.end(), [](uint8_t b) { return b == 0; }));
}

// Values are position + 1, so a shift by one shows at once. A count of 3 sends positions 0 to 3,
// that is four bytes after the leading 00.
TEST_F(BoardPacketTest, CountIsCutTo64AndTheReportToTheDevicesLength) {
    TPacketBuffer data{};
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i + 1);
    struct Case {
        int count;
        int reportLength;
        Bytes expected;
    };
    // The longest report: the leading 00 and 64 data bytes, 65 in all.
    Bytes positions0to63{0x00};
    for (int i = 0; i < 64; ++i)
        positions0to63.push_back(static_cast<uint8_t>(i + 1));
    const Case cases[] = {
        {64, 65, positions0to63}, // position 64 is never sent
        {300, 65, positions0to63},
        {3, 65, hex("00 01 02 03 04") + zeros(60)},
        {64, 5, hex("00 01 02 03 04")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count << ", report " << c.reportLength);
        // The report length belongs to the device: with 5, only the leading 00 and four data bytes
        // fit, whatever the count.
        RecordingHidDevice device(c.reportLength);
        linkState().CurrentHID = &device;
        SendReport(data, c.count, 0);
        ASSERT_EQ(device.writes.size(), 1u);
        EXPECT_EQ(device.writes[0], c.expected);
    }
}

// CurrentHID is cleared after a failed write as well, so a caller that wants to retry has to set
// it again.
TEST_F(BoardPacketTest, EverySendUsesUpCurrentHID) {
    for (bool writeSucceeds : {true, false}) {
        SCOPED_TRACE(writeSucceeds ? "write succeeds" : "write fails");
        RecordingHidDevice device;
        device.writeSucceeds = writeSucceeds;
        linkState().CurrentHID = &device;
        EXPECT_EQ(SendReport(TPacketBuffer{}, 6, 0), writeSucceeds);
        EXPECT_EQ(linkState().CurrentHID, nullptr);
        // With no device set, the second send returns false and writes nothing; the count of
        // writes stays at 1.
        EXPECT_FALSE(SendReport(TPacketBuffer{}, 6, 0));
        EXPECT_EQ(device.writes.size(), 1u);
    }
}

// A missing board is a normal case that returns false, not a crash.
TEST_F(BoardPacketTest, BoardCommandWithoutBoardIsDropped) {
    EXPECT_FALSE(sendBoardCommand(nullptr, cmdGetStatus, {0x00}));
    EXPECT_EQ(linkState().CurrentHID, nullptr);
}

} // namespace
