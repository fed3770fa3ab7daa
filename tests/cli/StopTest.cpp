/*
 * Runs the flasher as a separate process on virtual boards and checks how a run ends when a worker
 * freezes or a signal arrives. Each test waits for output showing that a board has reached a
 * phase, disturbs the run, and then collects the exit code and text through finish(). The delays
 * given to benchAt stretch the phase under test so that the disturbance lands inside it.
 */
#include "CliProcess.h"

#include <QJsonArray>

// A run of --all always ends with its table: a worker that stops answering is ended at its
// phase's deadline, and a signal stops every worker, waits for them and says where each board
// was left.
namespace {

QStringList benchAt(int boards, int reportMs, int eraseMs) {
    return {QStringLiteral("--virtual-boards"),    QString::number(boards),
            QStringLiteral("--virtual-report-ms"), QString::number(reportMs),
            QStringLiteral("--virtual-erase-ms"),  QString::number(eraseMs)};
}

TEST(Stop, AWorkerThatStopsAnsweringIsEndedAtItsDeadline) {
    const QStringList arguments =
        QStringList{"flash", sampleFirmware(), "--enter", "--all"} + benchAt(2, 8, 0);
    CliProcess flasher(arguments);
    // Without a terminal each phase a board reaches is one line.
    ASSERT_TRUE(flasher.waitForOutput("1-2.2: verify"));
    // A process held by SIGSTOP stays alive but runs no code, so the flasher meets silence here,
    // not a worker that has exited.
    const pid_t stopped = flasher.workerOn("1-2.2");
    // With a pid of 0, kill() would stop this test's own process group, so a worker that was not
    // found has to end the test first.
    ASSERT_NE(stopped, 0);
    ::kill(stopped, SIGSTOP);
    const CliRun run = flasher.finish();
    EXPECT_EQ(run.exitCode, 6) << describe(arguments, run);
    EXPECT_TRUE(run.out.contains(QRegularExpression("1-2\\.1 .* 2\\.0 +ok")))
        << describe(arguments, run);
    EXPECT_TRUE(run.out.contains(QRegularExpression("1-2\\.2 .*device-fault: timed out")))
        << describe(arguments, run);
    EXPECT_FALSE(processRuns(stopped)) << "the silent worker was ended";
}

struct SignalCase {
    int signal;
    // 128 plus the signal's number, as shells report it: SIGTERM is 15, which gives 143.
    int exitCode;
};

TEST(Stop, ASignalStopsEveryWorkerAndSaysWhereEachBoardWasLeft) {
    for (const SignalCase c :
         {SignalCase{SIGTERM, 143}, SignalCase{SIGINT, 130}, SignalCase{SIGHUP, 129}}) {
        const QStringList arguments =
            QStringList{"flash", sampleFirmware(), "--enter", "--all"} + benchAt(2, 0, 5000);
        CliProcess flasher(arguments);
        // Both boards must be inside the 5000 ms erase before the signal goes out, because the
        // text expected below names that phase for both ports.
        ASSERT_TRUE(flasher.waitForOutput("1-2.1: erase"));
        ASSERT_TRUE(flasher.waitForOutput("1-2.2: erase"));
        // Taken while the workers still run, since their pids are needed after finish() to check
        // that none outlived the flasher.
        const auto workers = flasher.workers();
        ASSERT_EQ(workers.size(), 2);
        flasher.signal(c.signal);
        const CliRun run = flasher.finish();
        EXPECT_EQ(run.exitCode, c.exitCode) << describe(arguments, run);
        for (const QString port : {"1-2.1", "1-2.2"})
            EXPECT_TRUE(run.out.contains(
                QStringLiteral("port %1: stopped during erase: the board is in its bootloader "
                               "with an incomplete image; run `lumarek-flash flash "
                               "sample-firmware-2.0.hex --port %1` to finish")
                    .arg(port)))
                << describe(arguments, run);
        EXPECT_TRUE(run.out.contains("PORT       SERIAL")) << describe(arguments, run);
        for (const auto &[pid, port] : workers)
            EXPECT_FALSE(processExists(pid))
                << "the worker for " << port.toStdString() << " is still running";
    }
}

TEST(Stop, ASignalToOneBoardsRunSaysWhereItWasLeft) {
    const QStringList arguments =
        QStringList{"flash", sampleFirmware(), "--enter"} + benchAt(1, 0, 5000);
    CliProcess flasher(arguments);
    // A run without --all shows the phase under this title, and its closing message is looked for
    // in err, not out.
    ASSERT_TRUE(flasher.waitForOutput("Erase Device"));
    flasher.signal(SIGINT);
    const CliRun run = flasher.finish();
    EXPECT_EQ(run.exitCode, 130) << describe(arguments, run);
    EXPECT_TRUE(run.err.contains("error: stopped during erase: the board is in its bootloader with "
                                 "an incomplete image; run `lumarek-flash flash "
                                 "sample-firmware-2.0.hex --port 1-2.1` to finish"))
        << describe(arguments, run);
}

} // namespace
