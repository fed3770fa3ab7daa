/*
 * Runs the command-line program with --all on a virtual bench and checks that several boards are
 * handled in one go. Each test builds its arguments, passes them to runCli as one process and
 * judges it by exit status, printed table or JSON. Covered are a run where every board succeeds,
 * one where a single board fails, the phase lines of plain output, a large image, and a bench with
 * no bootloader to act on.
 */
#include "CliRun.h"
#include "sim/FirmwareImage.h"
#include "upgrade/HexExport.h"

#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

// --all: every board at once, each followed by its own port, one result per board.
TEST(AllBoards, FlashEveryBoardThroughItsBootloaderAndBack) {
    const QStringList arguments =
        QStringList{"flash", sampleFirmware(), "--enter", "--all", "--json"} + fastBench(3);
    const CliRun run = runCli(arguments);
    ASSERT_EQ(run.exitCode, 0) << describe(arguments, run);
    const QJsonObject all = run.json();
    EXPECT_EQ(all.value("command").toString(), "flash");
    // The default of -1 makes a missing exit_code fail here; a default of 0 would look like
    // success.
    EXPECT_EQ(all.value("exit_code").toInt(-1), 0);
    const QJsonArray boards = all.value("boards").toArray();
    ASSERT_EQ(boards.size(), 3) << describe(arguments, run);
    // Sets leave the order of the results open. With the size already fixed at three, a port or
    // serial reported twice would shrink its set and fail the comparison below.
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
    // One failed board decides the status of the whole run: 6, although the other two end with ok.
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

// Without a terminal each phase a board reaches is one line, named; the worker's other events
// (its handshake, the board's identity, the image's digest) are no phase of their own.
TEST(AllBoards, WithoutATerminalEachPhaseIsOneNamedLine) {
    struct Case {
        QStringList extra;
        QStringList phases;
    };
    // With --skip-current a compare phase comes between connect and erase. The bench boards start
    // at 1.6 and the sample is 2.0, so the image differs and the remaining phases still follow.
    const Case cases[] = {
        {{}, {"enter", "connect", "erase", "program", "verify", "reset", "return"}},
        {{"--skip-current"},
         {"enter", "connect", "compare", "erase", "program", "verify", "reset", "return"}},
    };
    for (const Case &c : cases) {
        const QStringList arguments =
            QStringList{"flash", sampleFirmware(), "--enter", "--all"} + c.extra + fastBench(2);
        const CliRun run = runCli(arguments);
        ASSERT_EQ(run.exitCode, 0) << describe(arguments, run);
        for (const QString port : {"1-2.1", "1-2.2"}) {
            // Lines are collected per port, so the boards may interleave freely while the order
            // within each board is checked. Comparing whole lists also catches a repeated, extra
            // or missing phase.
            QStringList phases;
            for (const QString &line : run.out.split('\n')) {
                // The colon and space belong to the prefix and are cut off with it: "1-2.1: erase"
                // loses 5 + 2 characters and leaves "erase".
                if (line.startsWith(port + QStringLiteral(": ")))
                    phases << line.mid(port.size() + 2);
            }
            EXPECT_EQ(phases, c.phases) << port.toStdString() << "\n" << describe(arguments, run);
        }
    }
}

// A file of a full program region is larger than a pipe holds at once: each worker reads all
// of it from its standard input.
TEST(AllBoards, AFileLargerThanAPipeReachesEveryWorkerWhole) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ProgramDataType image(FirmwareImage::ProgramEnd);
    // The image is indexed by absolute address, so filling starts at ProgramStart. The pattern
    // gives neighbouring bytes different values, all at most 0x7F: address 0x1000 yields 0x03 and
    // 0x1001 yields 0x0A.
    for (uint32_t address = FirmwareImage::ProgramStart; address < FirmwareImage::ProgramEnd;
         ++address)
        image[address] = uint8_t((address * 7 + 3) & 0x7F);
    QFile hex(dir.filePath("full.hex"));
    ASSERT_TRUE(hex.open(QIODevice::WriteOnly));
    hex.write(ExportHexFile(image, FirmwareImage::ProgramStart, FirmwareImage::ProgramEnd));
    // Closing flushes the buffered text, so the size check below and the separate process both see
    // the complete file.
    hex.close();
    // Guards the premise of the test: 65536 bytes is the usual capacity of a Linux pipe, and a
    // smaller file could pass without the writer ever having to wait for a reader.
    ASSERT_GT(hex.size(), 64 * 1024);

    const QStringList arguments =
        QStringList{"flash", hex.fileName(), "--enter", "--all", "--json"} + fastBench(2);
    const CliRun run = runCli(arguments);
    ASSERT_EQ(run.exitCode, 0) << describe(arguments, run);
    const QJsonArray boards = run.json().value("boards").toArray();
    ASSERT_EQ(boards.size(), 2) << describe(arguments, run);
    for (const QJsonValue &board : boards)
        EXPECT_EQ(board.toObject().value("message").toString(), "Verify passed!")
            << describe(arguments, run);
}

TEST(AllBoards, NothingPresentIsNoDevice) {
    // Without --enter the boards stay in their firmware, so reset finds no bootloader. The JSON
    // must still be printed and carry the same status as the process.
    const QStringList arguments = QStringList{"reset", "--all", "--json"} + fastBench(2);
    const CliRun run = runCli(arguments);
    EXPECT_EQ(run.exitCode, 3) << describe(arguments, run);
    EXPECT_EQ(run.json().value("exit_code").toInt(-1), 3);
}
