/*
 * Drives a simulated charger board through a virtual HID controller and compares the raw bytes it
 * sends back. The fixture plugs the board in, starts the controller and waits until the board is
 * checked out. After that, ask() frames a command, writes it and returns the first report of the
 * answer, and the tests check that report, the recorder's lists or the board's own charger state.
 * Waits are given in program milliseconds, which TimeBase shrinks to 2% here.
 */
#include "RecordingEvents.h"

#include "link/TimeBase.h"
#include "sim/VirtualBoard.h"
#include "sim/VirtualHidController.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Takes ints so that values above 0x7F can stand in a braced list without a narrowing error; each
// is cut to one byte.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray result;
    for (int value : values)
        result.append(char(value));
    return result;
}

// One command as the program frames it.
QByteArray command(int code, const QByteArray &payload) {
    // The length byte counts the payload only, not the header or the end marker: code 0x23 with
    // payload {0} becomes FF FF 23 01 00 FE.
    return bytes({0xFF, 0xFF, code, int(payload.size())}) + payload + bytes({0xFE});
}

// Zeros fill the packet up to one 64-byte report, so a 7-byte packet gets 57 of them. The packet
// must not be longer than 64 bytes.
QByteArray padded(const QByteArray &packet) { return packet + QByteArray(64 - packet.size(), 0); }

// Text lines would arrive as unasked reports and shift the index from which ask() takes its reply.
VirtualBoardConfig quietConfig() {
    VirtualBoardConfig config;
    config.textLines = false;
    return config;
}

class VirtualBoardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Set before anything is plugged in, so that the board and the waits run on the same
        // clock. The scale is global, which is why TearDown puts it back to 1.0.
        TimeBase::setScale(0.02);
        plugAndStart(quietConfig());
    }
    void TearDown() override { TimeBase::setScale(1.0); }

    void plugAndStart(const VirtualBoardConfig &config) {
        board.setConfig(config);
        board.setReportIntervalMs(0);
        controller.plug(&board);
        controller.start();
        // Reports reach the recorder only while the board is checked out, so no command may be
        // sent before this holds. The limit of 50000 is 1000 ms real at scale 0.02.
        ASSERT_TRUE(waitForEvents([&] { return controller.isCheckedOut(&board); }, 50000));
    }

    // Sends one command and returns the reply's first report, or nothing when the board
    // read the command and sent nothing.
    QByteArray ask(int code, const QByteArray &payload) {
        // Both counts are taken before the write, so the reply, if there is one, lands at index
        // reportsBefore.
        const qsizetype reportsBefore = events.reports.size();
        const qsizetype commandsBefore = board.receivedCommands().size();
        EXPECT_TRUE(events.write(&board, command(code, payload)));
        EXPECT_TRUE(waitForEvents(
            [&] {
                // The command count also grows for a command that gets no answer, so the wait ends
                // for a silent board too. A broken frame is not counted, so it has to be written
                // directly instead of through ask().
                return board.receivedCommands().size() > commandsBefore &&
                       board.pendingInputReports() == 0;
            },
            20000));
        return events.reports.size() > reportsBefore ? events.reports[reportsBefore] : QByteArray();
    }

    // Byte 4 is the first payload byte, after FF FF, the code and the length. 0 means that no
    // reply came; with both chargers off the board reports 0x77.
    uint8_t status() {
        const QByteArray reply = ask(0x23, bytes({0}));
        return reply.size() > 4 ? uint8_t(reply[4]) : 0;
    }

    // Members are built in this order, and the recorder needs the controller to exist already.
    VirtualHidController controller;
    RecordingEvents events{controller};
    VirtualBoard board;
};

TEST_F(VirtualBoardTest, AnswersEveryCommandWithOnePacketPerReport) {
    struct Case {
        const char *what;
        int code;
        QByteArray payload;
        QByteArray reply;
    };
    // An accepted command is answered by 0xF0 and a refused one by 0xF1, both with the command
    // code as payload. Currents are two 16-bit values, high byte first: {2, 1, 0, 1, 0} sets 256
    // and 256 on charger 2, while 1, 1 is 257 and is refused. The board type's length of 18 is the
    // byte 0x01 plus 17 characters. The check of entry 6 below depends on the order of this list.
    const std::vector<Case> cases = {
        {"board type", 0xF7, bytes({0}),
         bytes({0xFF, 0xFF, 0xF7, 18, 0x01}) + "Riva VuRA Ruvuzor" + bytes({0xFE})},
        {"serial number", 0xF5, bytes({0}),
         bytes({0xFF, 0xFF, 0xF5, 8}) + "VB000123" + bytes({0xFE})},
        {"firmware version", 0xF4, bytes({0}), bytes({0xFF, 0xFF, 0xF4, 2, 1, 6, 0xFE})},
        {"API level", 0xF3, bytes({0}), bytes({0xFF, 0xFF, 0xF3, 2, 2, 0, 0xFE})},
        {"status, both off", 0x23, bytes({0}), bytes({0xFF, 0xFF, 0x23, 1, 0x77, 0xFE})},
        {"power", 0x20, bytes({2, 0}), bytes({0xFF, 0xFF, 0xF0, 1, 0x20, 0xFE})},
        {"current", 0x21, bytes({2, 1, 0, 1, 0}), bytes({0xFF, 0xFF, 0xF0, 1, 0x21, 0xFE})},
        {"store", 0x22, bytes({1, 0, 85, 1, 0}), bytes({0xFF, 0xFF, 0xF0, 1, 0x22, 0xFE})},
        {"power, no such charger", 0x20, bytes({3, 1}), bytes({0xFF, 0xFF, 0xF1, 1, 0x20, 0xFE})},
        {"power, state 2", 0x20, bytes({1, 2}), bytes({0xFF, 0xFF, 0xF1, 1, 0x20, 0xFE})},
        {"current above full scale", 0x21, bytes({2, 1, 1, 0, 0}),
         bytes({0xFF, 0xFF, 0xF1, 1, 0x21, 0xFE})},
        {"current, short payload", 0x21, bytes({2, 1}), bytes({0xFF, 0xFF, 0xF1, 1, 0x21, 0xFE})},
        {"unknown command", 0x42, bytes({0}), bytes({0xFF, 0xFF, 0xF1, 1, 0x42, 0xFE})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ask(c.code, c.payload), padded(c.reply));
    }
    EXPECT_EQ(events.reports.size(), qsizetype(cases.size())) << "one report per reply";
    // Refused commands are logged as well, so the log is as long as the case list.
    ASSERT_EQ(board.receivedCommands().size(), qsizetype(cases.size()));
    EXPECT_EQ(board.receivedCommands()[6].code, 0x21);
    EXPECT_EQ(board.receivedCommands()[6].payload, bytes({2, 1, 0, 1, 0}));
}

TEST_F(VirtualBoardTest, StatusFollowsPowerAndTheChargeEnds) {
    VirtualBoardConfig config = quietConfig();
    config.chargeTimeMs = 10000; // 200 ms real
    board.setConfig(config);

    // "Charger #1" is ChargerID 2 in bits 0 to 2.
    ask(0x20, bytes({2, 1}));
    // Charger 2 sits in the low half of the byte and charger 1 in the high half. State 7 is off, 2
    // is charging and 1 is done, so 0x72 reads as charger 1 off and charger 2 charging.
    EXPECT_EQ(status(), 0x72);
    EXPECT_TRUE(board.charger(2).powered);
    ASSERT_TRUE(waitForEvents([&] { return board.charger(2).state == 1; }, 50000));
    EXPECT_EQ(status(), 0x71);

    ask(0x20, bytes({1, 1}));
    // Charger 1 now charges while charger 2 still shows done. This query and the next must finish
    // within the 200 ms that the charge lasts.
    EXPECT_EQ(status(), 0x21);
    ask(0x20, bytes({2, 0}));
    EXPECT_EQ(status(), 0x27);
    ASSERT_TRUE(waitForEvents([&] { return board.charger(1).state == 1; }, 50000));
    EXPECT_EQ(status(), 0x17);
    EXPECT_EQ(board.statusByte(), 0x17);
}

TEST_F(VirtualBoardTest, SwitchingOffBeforeTheEndStopsTheCharge) {
    VirtualBoardConfig config = quietConfig();
    config.chargeTimeMs = 10000;
    board.setConfig(config);
    ask(0x20, bytes({1, 1}));
    ask(0x20, bytes({1, 0}));
    // The condition is never met, so this waits the full 12000, or 240 ms real. That is past the
    // 200 ms charge, and a charge still running would have changed the state to 1.
    waitForEvents([] { return false; }, 12000);
    EXPECT_EQ(board.charger(1).state, 7);
    EXPECT_FALSE(board.charger(1).powered);
}

TEST_F(VirtualBoardTest, KeepsTheStoredCurrentAcrossAPowerCycle) {
    ask(0x22, bytes({2, 0, 85, 1, 0}));
    // Changes the working current only. The two values differ from the stored ones, so the checks
    // can tell which set the board uses.
    ask(0x21, bytes({2, 0, 0, 0, 26}));
    ask(0x20, bytes({2, 1}));
    EXPECT_EQ(board.charger(2).current, (std::array<uint16_t, 2>{0, 26}));
    EXPECT_EQ(board.charger(2).storedCurrent, (std::array<uint16_t, 2>{85, 256}));
    EXPECT_EQ(board.charger(1).storedCurrent, (std::array<uint16_t, 2>{0, 0}));

    // Leaving the bus and coming back is the power cycle: the stored current becomes the working
    // one and the charger is off again.
    controller.unplug(&board);
    controller.plug(&board);
    EXPECT_EQ(board.charger(2).current, (std::array<uint16_t, 2>{85, 256}));
    EXPECT_EQ(board.charger(2).state, 7);
    EXPECT_FALSE(board.charger(2).powered);
}

TEST_F(VirtualBoardTest, FirmwareUpdateRestartsWithoutAReply) {
    // The spy must exist before the command is sent, or it would miss the signal.
    QSignalSpy restart(&board, &VirtualBoard::firmwareUpdateRequested);
    EXPECT_TRUE(ask(0xEC, bytes({0})).isEmpty());
    EXPECT_EQ(restart.size(), 1);
}

TEST_F(VirtualBoardTest, IgnoresABrokenFrame) {
    QByteArray broken = command(0xF7, bytes({0}));
    broken[5] = 0x00; // no end marker
    // Written without ask(), which would wait in vain for the command count to grow.
    EXPECT_TRUE(events.write(&board, broken));
    // The next good frame is read normally, so nothing of the broken one is left in front of it.
    EXPECT_EQ(ask(0xF5, bytes({0})).mid(0, 3), bytes({0xFF, 0xFF, 0xF5}));
    EXPECT_EQ(events.reports.size(), 1);
    ASSERT_EQ(board.receivedCommands().size(), 1);
    EXPECT_EQ(board.receivedCommands()[0].code, 0xF5);
}

TEST_F(VirtualBoardTest, ReportsItsConfiguredIdentity) {
    VirtualBoardConfig config = quietConfig();
    config.name = QStringLiteral("Riva VuRa Ruvuzor");
    config.serial = QStringLiteral("X1");
    config.apiLevel = 1;
    config.btleLevel = 3;
    board.setConfig(config);
    // Each part of the version travels as one byte, so 11 is sent as 0x0B and not as two digits.
    board.setFirmwareVersion(2, 11);
    EXPECT_EQ(ask(0xF7, bytes({0})),
              padded(bytes({0xFF, 0xFF, 0xF7, 18, 0x01}) + "Riva VuRa Ruvuzor" + bytes({0xFE})));
    EXPECT_EQ(ask(0xF5, bytes({0})), padded(bytes({0xFF, 0xFF, 0xF5, 2}) + "X1" + bytes({0xFE})));
    EXPECT_EQ(ask(0xF4, bytes({0})), padded(bytes({0xFF, 0xFF, 0xF4, 2, 2, 11, 0xFE})));
    EXPECT_EQ(ask(0xF3, bytes({0})), padded(bytes({0xFF, 0xFF, 0xF3, 2, 1, 3, 0xFE})));
}

TEST_F(VirtualBoardTest, SilentBoardAndBoardThatOnlyNamesItself) {
    VirtualBoardConfig config = quietConfig();
    config.onlyBoardType = true;
    board.setConfig(config);
    EXPECT_TRUE(ask(0xF5, bytes({0})).isEmpty());
    EXPECT_TRUE(ask(0x20, bytes({2, 1})).isEmpty());
    // The missing reply says nothing about the command itself: the charger is switched on all the
    // same.
    EXPECT_TRUE(board.charger(2).powered) << "commands still take effect";
    EXPECT_EQ(ask(0xF7, bytes({0})).mid(0, 4), bytes({0xFF, 0xFF, 0xF7, 18}));

    config.onlyBoardType = false;
    config.silent = true;
    board.setConfig(config);
    EXPECT_TRUE(ask(0xF7, bytes({0})).isEmpty());
    EXPECT_EQ(board.receivedCommands().last().code, 0xF7);
}

TEST_F(VirtualBoardTest, SpoiltReplies) {
    VirtualBoardConfig config = quietConfig();
    config.replyFault = VirtualReplyFault::Corrupted;
    board.setConfig(config);
    // The code comes back with all its bits flipped, 0xF4 to 0x0B, and a zero stands where the end
    // marker belongs.
    EXPECT_EQ(ask(0xF4, bytes({0})), padded(bytes({0xFF, 0xFF, 0x0B, 2, 1, 6})));

    config.replyFault = VirtualReplyFault::Oversized;
    board.setConfig(config);
    events.stream.clear();
    ask(0xF4, bytes({0}));
    // The length byte claims 120: the two version bytes and 118 zeros. With the header and end
    // marker that makes 125 bytes, padded to 128, or two reports. ask() returns just the first, so
    // the whole stream is compared.
    QByteArray expected = bytes({0xFF, 0xFF, 0xF4, 120, 1, 6}) + QByteArray(118, 0) + bytes({0xFE});
    expected += QByteArray(128 - expected.size(), 0);
    EXPECT_EQ(events.stream, expected);
}

TEST_F(VirtualBoardTest, PrintsTextLinesWhenAsked) {
    // The board is already running with the quiet set-up, so it is taken off the bus and started
    // again to print its opening line.
    controller.unplug(&board);
    VirtualBoardConfig config;
    config.textIntervalMs = 1000; // 20 ms real
    config.chargeTimeMs = 500;
    events.stream.clear();
    events.reports.clear();
    board.setConfig(config);
    controller.plug(&board);
    ASSERT_TRUE(waitForEvents([&] { return controller.isCheckedOut(&board); }, 50000));
    ASSERT_TRUE(events.waitForReports(1));
    EXPECT_EQ(events.reports[0], padded("VuRa board ready\r\n"));
    ASSERT_TRUE(events.waitForReports(2));
    EXPECT_TRUE(events.reports[1].startsWith("VuRa board running, up "))
        << events.reports[1].data();
    EXPECT_TRUE(events.reports[1].contains("\r\n"));

    // The return value is ignored, since a text line may come before the reply.
    ask(0x20, bytes({2, 1}));
    ASSERT_TRUE(waitForEvents([&] { return events.stream.contains("Charger 2 done\r\n"); }, 50000));
}

} // namespace
