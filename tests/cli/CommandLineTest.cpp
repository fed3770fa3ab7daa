/*
 * Runs the program as a separate process for each case and checks its exit status together with a
 * piece of its output. Between them the tests meet every status from 0 to 6: success, failed
 * verification, usage error, nothing found, locked board, unusable file and device fault. Tables
 * drive the usage errors and the bench commands, while the later tests look at what is printed,
 * how often and in which order. Hex files written to a temporary directory supply the faulty and
 * out-of-region input.
 */
#include "CliRun.h"

#include <QTemporaryDir>

// Every command and every exit status on the virtual bench, one run of the program each.
namespace {

// One row of the bench table. The name only labels a failure, and the arguments leave out the
// bench options, which the loop appends.
struct CommandCase {
    const char *name;
    QStringList arguments;
    // Handed to fastBench as the size of the bench.
    int boards;
    int exitCode;
    // Text stdout (or, for an error, stderr) must hold.
    QString expected;
};

// Writes text unchanged, since no text mode is asked for, and returns the path. The QFile closes
// on return, so the content is on disk before the program is started. The directory is removed
// with dir, which therefore has to outlive every run that uses the path.
QString hexFile(const QTemporaryDir &dir, const char *name, const QByteArray &text) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text);
    return path;
}

} // namespace

TEST(CommandLine, UsageErrorsEndWithStatus2) {
    // No bench options are added to these rows, and a.hex is never created. A missing file would
    // end with status 5, so status 2 shows that the arguments are refused before the file is
    // opened. Several rows hold options that are valid elsewhere but not with this command or in
    // this combination, such as --enter with reset or --all with --port. The timeouts 0.0004 and
    // 0.0001 are above zero yet have to be refused like 0.
    const std::vector<QStringList> cases = {
        {},
        {"frobnicate"},
        {"flash"},
        {"flash", "a.hex", "b.hex"},
        {"list", "--all"},
        {"flash", "a.hex", "--all", "--port", "1-2.1"},
        {"flash", "a.hex", "--serial", "VB000121"},
        {"verify", "a.hex", "--no-verify"},
        {"reset", "--enter"},
        {"info", "--timeout", "soon"},
        {"info", "--timeout", "0"},
        {"info", "--timeout", "0.0004"},
        {"flash", "a.hex", "--all", "--timeout", "0.0001"},
        {"verify", "a.hex", "--force"},
        {"read", "-", "--all"},
        {"read", "out-{serial}.hex"},
        {"info", "--vid", "xyz"},
        {"list", "--virtual-boards", "0"},
        {"list", "--no-such-option"},
    };
    for (const QStringList &arguments : cases) {
        const CliRun run = runCli(arguments);
        EXPECT_EQ(run.exitCode, 2) << describe(arguments, run);
        // Each refusal must also point the user to the help, on stderr.
        EXPECT_TRUE(run.err.contains("--help")) << describe(arguments, run);
    }
}

TEST(CommandLine, UnknownVirtualFaultIsAUsageError) {
    // The port part is well formed and the bench is switched on, so only the name of the fault is
    // left to object to.
    const QStringList arguments = {"list", "--virtual-board", "--virtual-fault", "1-2.1:gremlins"};
    const CliRun run = runCli(arguments);
    EXPECT_EQ(run.exitCode, 2) << describe(arguments, run);
    EXPECT_TRUE(run.err.contains("unknown virtual fault")) << describe(arguments, run);
}

TEST(CommandLine, HelpNamesCommandsAndExitCodes) {
    const CliRun run = runCli({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    for (const char *text : {"list", "info", "flash FILE.hex", "verify FILE.hex", "read OUT.hex",
                             "reset", "enter", "--enter", "--all", "--port", "--serial", "--device",
                             "--json", "6  device fault or time-out"})
        EXPECT_TRUE(run.out.contains(QString::fromLatin1(text))) << text << "\n"
                                                                 << run.out.toStdString();
    // The fault option is accepted, as other tests here use it, but the help must not mention it.
    EXPECT_FALSE(run.out.contains("virtual-fault"));
    EXPECT_EQ(runCli({"--version"}).exitCode, 0);
}

TEST(CommandLine, EachCommandOnTheVirtualBench) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The record's bytes add up to 0x1E (04 + 10 + 01 + 02 + 03 + 04), so the right checksum would
    // be E2. E0 makes the line invalid while its form stays correct.
    const QString badChecksum = hexFile(dir, "bad.hex", ":0410000001020304E0\n:00000001FF\n");
    // This record is valid: its bytes add up to 0x0E and F2 completes them to 0x100. Its four
    // bytes lie at address 0, below the program region, so the file parses but offers nothing to
    // flash.
    const QString outsideOnly = hexFile(dir, "outside.hex", ":0400000001020304F2\n:00000001FF\n");
    const QString readOut = dir.filePath("read.hex");
    // Only the path is made; the file must not exist for its row to end with status 5.
    const QString missing = dir.filePath("missing.hex");

    // Rows do not build on each other. The enter row leaves a bootloader running, yet the later
    // reset and flash rows without --enter expect status 3, so each run has to start with the
    // board back in its firmware.
    const std::vector<CommandCase> cases = {
        {"list one board", {"list"}, 1, 0, "VB000121"},
        {"list nothing but the ids",
         {"list", "--vid", "1234", "--pid", "5678"},
         1,
         3,
         "No board or bootloader found."},
        {"enter", {"enter"}, 1, 0, "Bootloader on port 1-2.1"},
        {"info from the board", {"info", "--enter"}, 1, 0, "-----> Extended DEVICE INFO <-----"},
        {"flash from the board", {"flash", sampleFirmware(), "--enter"}, 1, 0, "Verify passed!"},
        {"flash without verify",
         {"flash", sampleFirmware(), "--enter", "--no-verify"},
         1,
         0,
         "Program Complete!"},
        {"flash, bootloader left running",
         {"flash", sampleFirmware(), "--enter", "--no-reset"},
         1,
         0,
         "Verify passed!"},
        {"verify against a board with other firmware",
         {"verify", sampleFirmware(), "--enter"},
         1,
         1,
         "First differing addresses: 0x"},
        {"read", {"read", readOut, "--enter"}, 1, 0, "written to"},
        {"reset without a bootloader", {"reset"}, 1, 3, "no bootloader found"},
        {"flash without a bootloader", {"flash", sampleFirmware()}, 1, 3, "add --enter"},
        {"flash a missing file", {"flash", missing, "--enter"}, 1, 5, "cannot open"},
        {"flash a file with a bad checksum",
         {"flash", badChecksum, "--enter"},
         1,
         5,
         "Line checksum is bad"},
        {"flash a file with nothing in any region",
         {"flash", outsideOnly, "--enter"},
         1,
         5,
         "nothing was imported"},
        {"locked board",
         {"flash", sampleFirmware(), "--enter", "--virtual-fault", "1-2.1:locked"},
         1,
         4,
         "Permission denied"},
        {"silent board",
         {"enter", "--virtual-fault", "1-2.1:board-silent"},
         1,
         6,
         "no answer to the connection handshake"},
        {"silent bootloader",
         {"info", "--enter", "--virtual-fault", "1-2.1:bootloader-silent"},
         1,
         6,
         "no answer from the bootloader"},
        {"bootloader unplugged while programming",
         {"flash", sampleFirmware(), "--enter", "--virtual-fault", "1-2.1:bootloader-unplug:100"},
         1,
         6,
         "left the bus"},
        {"read-back spoilt",
         {"flash", sampleFirmware(), "--enter", "--virtual-fault", "1-2.1:verify-corrupt"},
         1,
         1,
         "Verify failed!"},
    };
    for (const CommandCase &c : cases) {
        const QStringList arguments = c.arguments + fastBench(c.boards);
        const CliRun run = runCli(arguments);
        // EXPECT rather than ASSERT lets the remaining rows run after a failure, with the name
        // telling which row it was.
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << "\n" << describe(arguments, run);
        // Both streams are searched and case is ignored, so a row fixes the wording but not the
        // stream or the capitals.
        EXPECT_TRUE((run.out + run.err).contains(c.expected, Qt::CaseInsensitive))
            << c.name << ": expected '" << c.expected.toStdString() << "'\n"
            << describe(arguments, run);
    }
}

TEST(CommandLine, HexFileErrorErasesNothing) {
    QTemporaryDir dir;
    const QString bad = hexFile(dir, "bad.hex", ":0410000001020304E0\n:00000001FF\n");
    // The board and --enter are both given, so nothing but the file can stop this run.
    const QStringList arguments = QStringList{"flash", bad, "--enter"} + fastBench(1);
    const CliRun run = runCli(arguments);
    EXPECT_EQ(run.exitCode, 5) << describe(arguments, run);
    EXPECT_FALSE(run.out.contains("Erase")) << describe(arguments, run);
    // The file is checked before the board is touched: it never leaves its firmware.
    EXPECT_FALSE(run.out.contains("Port")) << describe(arguments, run);
}

TEST(CommandLine, BytesOutsideEveryRegionAreSummarisedAndIgnored) {
    QTemporaryDir dir;
    QFile sample(sampleFirmware());
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    // Four bytes at address 0, below the program region, ahead of the sample firmware.
    const QString mixed = hexFile(dir, "mixed.hex", ":0400000001020304F2\n" + sample.readAll());
    // The added record has no end-of-file record after it, because that would end the file before
    // the sample's own records. The sample brings the closing one.
    const QStringList arguments = QStringList{"flash", mixed, "--enter"} + fastBench(1);
    const CliRun run = runCli(arguments);
    EXPECT_EQ(run.exitCode, 0) << describe(arguments, run);
    // The range names the last ignored address, not the one after it: four bytes from 0 end at 3.
    // The file appears by name without its directory, and the warning goes to stderr while the run
    // still succeeds.
    EXPECT_TRUE(run.err.contains("4 bytes of mixed.hex lie outside every region the bootloader "
                                 "reports (0x00000000..0x00000003); they are ignored"))
        << describe(arguments, run);
    EXPECT_TRUE(run.out.contains("bytes for the Program region 0x00001000..0x00007FFF"))
        << describe(arguments, run);
    // The summary comes before the erase.
    EXPECT_LT(run.out.indexOf("bytes for the Program region"), run.out.indexOf("Erase Device"));
}

TEST(CommandLine, AllSaysEachWarningOnce) {
    QTemporaryDir dir;
    QFile sample(sampleFirmware());
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    const QString mixed = hexFile(dir, "mixed.hex", ":0400000001020304F2\n" + sample.readAll());
    const QStringList arguments = QStringList{"flash", mixed, "--enter", "--all"} + fastBench(3);
    const CliRun run = runCli(arguments);
    EXPECT_EQ(run.exitCode, 0) << describe(arguments, run);
    // Three boards get the same file, so a warning from each worker would be counted three times.
    // The count of exactly 1 also fails if the warning is lost altogether.
    EXPECT_EQ(run.err.count("4 bytes of mixed.hex lie outside every region the bootloader "
                            "reports (0x00000000..0x00000003); they are ignored"),
              1)
        << describe(arguments, run);
}
