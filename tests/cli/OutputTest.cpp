/*
 * Checks the text of a progress bar by calling its function directly, and all other output by
 * running the program on virtual boards. The runs are judged by exit code, by the separate stdout
 * and stderr texts, and by the parsed JSON object. Many checks look for fixed phrases, so a
 * reworded message has to be changed here too. Where a text must be absent, a sister check often
 * shows the condition under which it does appear.
 */
#include "CliRun.h"

#include "cli/ProgressBar.h"

#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>

// What a user reads: bars that fit the terminal, messages said once, -q, -v, --no-progress,
// --json for every outcome, and the list and selection messages.
namespace {

TEST(ProgressBar, FitsTheTerminalWidth) {
    struct Case {
        int columns;
        uint32_t done;
        uint32_t total;
    };
    // The cases include a total of zero, which must not upset the percentage or the bar, a
    // finished job, and widths from 10 to 200 columns.
    for (const Case c : {Case{20, 0, 0}, Case{30, 10, 495}, Case{50, 250, 495}, Case{50, 0, 0},
                         Case{80, 495, 495}, Case{200, 1, 2}, Case{10, 3, 4}}) {
        const QString text =
            progressBarText(QStringLiteral("program "), c.done, c.total, 12.3, c.columns, 7);
        // Strictly less than the width, because text that reaches the last column can make a
        // terminal wrap and a redrawn bar would then leave lines behind.
        EXPECT_LT(text.size(), c.columns) << text.toStdString();
        // The bar itself is demanded from 50 columns on; narrower terminals may drop it.
        if (c.columns >= 50) {
            EXPECT_TRUE(text.contains('[')) << text.toStdString();
        }
        // The counts outlive the bar: at 30 columns "10/495" must still be there, while at 10
        // columns the text merely has to fit.
        if (c.total > 0 && c.columns >= 30) {
            EXPECT_TRUE(text.contains(QStringLiteral("%1/%2").arg(c.done).arg(c.total)))
                << text.toStdString();
        }
    }
}

TEST(Output, UsageErrorsAreJsonWithJson) {
    // Three kinds of wrong usage: a missing file argument, an unknown option and a timeout value
    // that is refused. Each must still give parsable JSON, although the command line itself was
    // not accepted.
    for (const QStringList &arguments :
         {QStringList{"flash", "--json"}, QStringList{"list", "--json", "--bogus"},
          QStringList{"info", "--json", "--timeout", "0.0004"}}) {
        const CliRun run = runCli(arguments);
        EXPECT_EQ(run.exitCode, 2) << describe(arguments, run);
        EXPECT_EQ(run.json().value("result").toString(), "usage") << describe(arguments, run);
        EXPECT_EQ(run.json().value("exit_code").toInt(), 2) << describe(arguments, run);
        EXPECT_FALSE(run.json().value("message").toString().isEmpty()) << describe(arguments, run);
    }
}

TEST(Output, EachBoardSaysWhichPhaseItReached) {
    struct Case {
        const char *fault;
        const char *phase;
        int exitCode;
        const char *result;
    };
    // A null fault is the undisturbed run. Otherwise the text names the port and the fault, and
    // the phase tells where the board's job stopped.
    for (const Case c : {Case{nullptr, "done", 0, "ok"},
                         Case{"1-2.1:verify-corrupt", "verify", 1, "verify-mismatch"},
                         Case{"1-2.1:bootloader-silent", "connect", 6, "device-fault"}}) {
        QStringList arguments =
            QStringList{"flash", sampleFirmware(), "--enter", "--all", "--json"} + fastBench(1);
        if (c.fault)
            arguments << "--virtual-fault" << c.fault;
        const CliRun run = runCli(arguments);
        const QJsonObject all = run.json();
        // The default of -1 keeps a missing exit_code from passing as the expected 0 of the first
        // case.
        EXPECT_EQ(all.value("exit_code").toInt(-1), c.exitCode) << describe(arguments, run);
        EXPECT_EQ(all.value("result").toString(), c.result) << describe(arguments, run);
        const QJsonArray boards = all.value("boards").toArray();
        // Ends the test before boards[0] is read from an empty array.
        ASSERT_EQ(boards.size(), 1) << describe(arguments, run);
        EXPECT_EQ(boards[0]["phase"].toString(), c.phase) << describe(arguments, run);
    }
}

TEST(Output, QuietShowsOnlyErrorsAndVerboseTheTrace) {
    const QStringList quiet =
        QStringList{"flash", sampleFirmware(), "--enter", "-q"} + fastBench(1);
    CliRun run = runCli(quiet);
    EXPECT_EQ(run.exitCode, 0) << describe(quiet, run);
    // A quiet run that succeeds prints nothing on either stream, not even a result.
    EXPECT_TRUE(run.out.isEmpty()) << describe(quiet, run);
    EXPECT_TRUE(run.err.isEmpty()) << describe(quiet, run);

    const QStringList verbose = QStringList{"info", "--enter", "-v"} + fastBench(1);
    run = runCli(verbose);
    EXPECT_EQ(run.exitCode, 0) << describe(verbose, run);
    // The dot matters: the program's own name, with a hyphen after "lumarek", does not count as
    // trace output.
    EXPECT_TRUE(run.err.contains("lumarek.")) << describe(verbose, run);

    // The same command without -v shows that the trace comes from the option.
    const QStringList plain = QStringList{"info", "--enter"} + fastBench(1);
    run = runCli(plain);
    EXPECT_FALSE(run.err.contains("lumarek.")) << describe(plain, run);
}

TEST(Output, AnErrorIsSaidOnceWithOnePrefix) {
    QTemporaryDir dir;
    const QString bad = dir.filePath("bad.hex");
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The bytes of the first record add up to 0x1E, so its checksum should be E2; E0 makes the
    // line bad.
    file.write(":0410000001020304E0\r\n:00000001FF\r\n");
    // Closing writes out the buffered bytes before the program opens the file.
    file.close();
    const QStringList arguments = QStringList{"verify", bad, "--enter"} + fastBench(1);
    const CliRun run = runCli(arguments);
    EXPECT_EQ(run.exitCode, 5) << describe(arguments, run);
    EXPECT_EQ(run.err.count("error:"), 1) << describe(arguments, run);
    EXPECT_EQ(run.err.count("Line checksum is bad"), 1) << describe(arguments, run);
    // The count above is case sensitive, so a second prefix with a capital letter needs its own
    // check.
    EXPECT_FALSE(run.err.contains("Error:")) << describe(arguments, run);
}

TEST(Output, ListFiltersAndSelectionMessages) {
    QStringList arguments = QStringList{"list", "--port", "1-2.2"} + fastBench(3);
    CliRun run = runCli(arguments);
    EXPECT_EQ(run.exitCode, 0) << describe(arguments, run);
    EXPECT_TRUE(run.out.contains("VB000122")) << describe(arguments, run);
    // The neighbours' serials must be absent, otherwise a filter that does nothing would pass as
    // well.
    EXPECT_FALSE(run.out.contains("VB000121") || run.out.contains("VB000123"))
        << describe(arguments, run);

    arguments = QStringList{"list", "--serial", "VB000123", "--json"} + fastBench(3);
    run = runCli(arguments);
    const QJsonArray devices = run.json().value("devices").toArray();
    ASSERT_EQ(devices.size(), 1) << describe(arguments, run);
    EXPECT_EQ(devices[0]["port"].toString(), "1-2.3");

    // With three boards and no selection the command refuses to choose. Its message has to name
    // every candidate and the option that takes them all.
    arguments = QStringList{"enter"} + fastBench(3);
    run = runCli(arguments);
    EXPECT_EQ(run.exitCode, 3) << describe(arguments, run);
    for (const char *text : {"VB000121", "VB000122", "VB000123", "--all"})
        EXPECT_TRUE(run.err.contains(text)) << text << describe(arguments, run);

    // Boards running their application are not sent into the bootloader unasked, whether they were
    // selected by port or by --all.
    for (const bool all : {false, true}) {
        arguments = QStringList{"flash", sampleFirmware()} + fastBench(2);
        if (all)
            arguments << "--all";
        else
            arguments << "--port"
                      << "1-2.1";
        run = runCli(arguments);
        EXPECT_EQ(run.exitCode, 3) << describe(arguments, run);
        EXPECT_TRUE(run.err.contains("add --enter")) << describe(arguments, run);
    }
}

TEST(Output, NoProgressAndPipedOutputCarryNoBarCodes) {
    const QStringList arguments =
        QStringList{"flash", sampleFirmware(), "--enter", "--all", "--no-progress"} + fastBench(2);
    const CliRun run = runCli(arguments);
    EXPECT_EQ(run.exitCode, 0) << describe(arguments, run);
    // A carriage return or an escape sequence would mean that a line is being redrawn in place.
    EXPECT_FALSE((run.out + run.err).contains('\r')) << describe(arguments, run);
    EXPECT_FALSE((run.out + run.err).contains("\x1b[")) << describe(arguments, run);
    // Piped: each phase a board reaches is a line of its own, in order.
    EXPECT_LT(run.out.indexOf("1-2.1: erase"), run.out.indexOf("1-2.1: program"))
        << describe(arguments, run);
}

TEST(Output, EnterWithNoResetLeavesTheBoardInItsBootloader) {
    const QStringList arguments =
        QStringList{"flash", sampleFirmware(), "--enter", "--no-reset", "--json"} + fastBench(1);
    const CliRun run = runCli(arguments);
    EXPECT_EQ(run.exitCode, 0) << describe(arguments, run);
    // isNull() is false for a missing key, so firmware_after must be present and hold null: the
    // board never returned to its application.
    EXPECT_TRUE(run.json().value("firmware_after").isNull()) << describe(arguments, run);
    const QStringList plain =
        QStringList{"flash", sampleFirmware(), "--enter", "--no-reset"} + fastBench(1);
    const CliRun told = runCli(plain);
    // The text output must not speak of a reset that was not done, and must tell the user what
    // state the board is in.
    EXPECT_FALSE(told.out.contains("Reset Device")) << describe(plain, told);
    EXPECT_TRUE(told.out.contains("left in its bootloader")) << describe(plain, told);
}

} // namespace
