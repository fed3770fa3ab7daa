/*
 * Checks the reports that bootloader requests write and the console lines they leave. One table of
 * requests runs through three situations: a device attached, none attached, and a device whose
 * write fails. The other cases look at the result of EraseDevice and call the packet builders
 * directly, without a device.
 */
#include "BootTestSupport.h"

#include <functional>

namespace {

// linesBefore is what a request prints whether or not its report gets out; failureLine follows it
// when there is no device or the write fails.
struct RequestCase {
    const char *name;
    std::function<void()> send;
    uint8_t command;
    QStringList linesBefore;
    QString failureLine;
};

std::vector<RequestCase> requestCases() {
    return {
        {"QueryDevice", [] { QueryDevice(); }, QUERY_DEVICE, {}, "Bootloader Query failed!"},
        {"QueryExtendedInfo",
         [] { QueryExtendedInfo(); },
         QUERY_EXTENDED_INFO,
         {},
         "Bootloader Extended Query Failed1"},
        {"EraseDevice",
         [] { EraseDevice(); },
         ERASE_DEVICE,
         {"Erase Device...Please be patient"},
         "Device Erase Failed"},
        {"ResetDevice",
         [] { ResetDevice(); },
         RESET_DEVICE,
         {"Reset Device..."},
         "Device Reset Failed!"},
    };
}

using BootRequests = BootTest;

TEST_F(BootRequests, EachRequestIsOneZeroFilledReportToTheBootloader) {
    for (const RequestCase &request : requestCases()) {
        SCOPED_TRACE(request.name);
        FakeBootDevice device;
        attach(device);
        // The console is shared by the whole loop, so lines of the previous request must go first.
        console.lines.clear();

        request.send();

        ASSERT_EQ(device.sent.size(), 1u);
        EXPECT_EQ(device.reportIds[0], 0);
        // The report ID byte plus 64 packet bytes. FakeBootDevice strips the ID, so sent[0] starts
        // at the command.
        EXPECT_EQ(device.lengths[0], 65);
        TBootPacket expected{};
        expected[0] = request.command;
        EXPECT_EQ(device.sent[0], expected);
        EXPECT_EQ(console.lines, request.linesBefore);
        EXPECT_EQ(linkState().CurrentHID, nullptr);
    }
}

TEST_F(BootRequests, WithoutABootloaderEachRequestWritesItsFailureLine) {
    for (const RequestCase &request : requestCases()) {
        SCOPED_TRACE(request.name);
        console.lines.clear();

        request.send();

        EXPECT_EQ(console.lines, request.linesBefore + QStringList{request.failureLine});
    }
}

TEST_F(BootRequests, AFailedWriteWritesTheFailureLine) {
    for (const RequestCase &request : requestCases()) {
        SCOPED_TRACE(request.name);
        FakeBootDevice device;
        device.failWrites = true;
        attach(device);
        console.lines.clear();

        request.send();

        // The fake records a packet before it returns failure, so a count of one shows that the
        // request does not retry.
        EXPECT_EQ(device.sent.size(), 1u);
        EXPECT_EQ(console.lines, request.linesBefore + QStringList{request.failureLine});
    }
}

TEST_F(BootRequests, EraseTellsWhetherItsReportWasWritten) {
    // Nothing is attached yet, as SetUp has reset the link state.
    EXPECT_FALSE(EraseDevice());
    EXPECT_EQ(console.lines,
              (QStringList{"Erase Device...Please be patient", "Device Erase Failed"}));

    FakeBootDevice device;
    attach(device);
    EXPECT_TRUE(EraseDevice());
}

TEST(BootPacketBuilders, CommandPacketCarriesAddressLowByteFirstAndZeros) {
    const TBootPacket packet = BuildCommandPacket(GET_DATA, 0x00307FEC, 20);

    TBootPacket expected{};
    expected[0] = 0x07;
    expected[1] = 0xEC;
    expected[2] = 0x7F;
    expected[3] = 0x30;
    expected[4] = 0x00;
    expected[5] = 20;
    EXPECT_EQ(packet, expected);
}

TEST(BootPacketBuilders, DataPacketCopiesTheWholeDataFieldUnchanged) {
    // No byte of the field is zero or repeated, so a shifted, dropped or cleared byte shows up:
    // field[0] = 1 must land in packet[6].
    TBootDataField field;
    for (int i = 0; i < BootDataFieldSize; ++i)
        field[i] = uint8_t(i + 1);

    const TBootPacket packet = BuildDataPacket(PROGRAM_DEVICE, 0x12345678, 58, field);

    EXPECT_EQ(packet[0], 0x05);
    EXPECT_EQ(packet[1], 0x78);
    EXPECT_EQ(packet[2], 0x56);
    EXPECT_EQ(packet[3], 0x34);
    EXPECT_EQ(packet[4], 0x12);
    EXPECT_EQ(packet[5], 58);
    for (int i = 0; i < BootDataFieldSize; ++i)
        EXPECT_EQ(packet[6 + i], i + 1) << "byte " << 6 + i;
}

} // namespace
