/*
 * Runs the built program with --all on a virtual bench of two or three boards and checks the
 * result of the single boards as well as the one exit status for the whole run. fastBench adds the
 * bench options to the arguments, runCli starts the process, and the tests read its JSON or its
 * plain table. No state passes between the tests, since the bench lives only as long as its
 * process.
 */
#include "CliRun.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>

// --all: every board at once, each followed by its own port, one result per board.
TEST(AllBoards, FlashEveryBoardThroughItsBootloaderAndBack) {
    const QStringList arguments =
        QStringList{"flash", sampleFirmware(), "--enter", "--all", "--json"} + fastBench(3);
    const CliRun run = runCli(arguments);
    ASSERT_EQ(run.exitCode, 0) << describe(arguments, run);
    const QJsonObject all = run.json();
    EXPECT_EQ(all.value("command").toString(), "flash");
    // With -1 as the default, a missing exit_code cannot pass for the 0 of success.
    EXPECT_EQ(all.value("exit_code").toInt(-1), 0);
    const QJsonArray boards = all.value("boards").toArray();
    ASSERT_EQ(boards.size(), 3) << describe(arguments, run);
    // Sets, because the order of the results is not checked here. A port reported for two boards
    // would collapse into one entry and fail the comparison with three.
    QSet<QString> ports, serials;
    for (const QJsonValue &value : boards) {
        const QJsonObject board = value.toObject();
        ports << board.value("port").toString();
        serials << board.value("serial").toString();
        EXPECT_EQ(board.value("firmware_before").toString(), "1.6");
        EXPECT_EQ(board.value("firmware_after").toString(), "2.0");
        EXPECT_EQ(board.value("result").toString(), "ok");
        EXPECT_EQ(board.value("message").toString(), "Verify passed!");
    }
    EXPECT_EQ(ports, (QSet<QString>{"1-2.1", "1-2.2", "1-2.3"}));
    EXPECT_EQ(serials, (QSet<QString>{"VB000121", "VB000122", "VB000123"}));
}

TEST(AllBoards, OneBoardUnpluggedLeavesTheOthersFlashed) {
    const QStringList arguments =
        QStringList{"flash", sampleFirmware(),  "--enter",
                    "--all", "--virtual-fault", "1-2.2:bootloader-unplug:100"} +
        fastBench(3);
    const CliRun run = runCli(arguments);
    // One failed board decides the status of the whole run: 6, although the two others end with
    // ok.
    EXPECT_EQ(run.exitCode, 6) << describe(arguments, run);
    // The table: the two others back at 2.0, the unplugged one failed with its reason.
    EXPECT_TRUE(run.out.contains(QRegularExpression("1-2\\.1\\s+VB000121\\s+1\\.6\\s+2\\.0\\s+ok")))
        << describe(arguments, run);
    EXPECT_TRUE(run.out.contains(QRegularExpression("1-2\\.3\\s+VB000123\\s+1\\.6\\s+2\\.0\\s+ok")))
        << describe(arguments, run);
    EXPECT_TRUE(run.out.contains(
        QRegularExpression("1-2\\.2\\s+VB000122\\s+1\\.6\\s+-\\s+device-fault: .*left the bus")))
        << describe(arguments, run);
}

// Two boards are on the bench, but they run their own firmware, and reset without --enter looks
// for a bootloader. That ends with 3, the status for no device.
TEST(AllBoards, NothingPresentIsNoDevice) {
    const QStringList arguments = QStringList{"reset", "--all", "--json"} + fastBench(2);
    const CliRun run = runCli(arguments);
    EXPECT_EQ(run.exitCode, 3) << describe(arguments, run);
    EXPECT_EQ(run.json().value("exit_code").toInt(-1), 3);
}
