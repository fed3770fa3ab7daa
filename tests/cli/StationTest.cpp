/*
 * Runs the station command as a process of its own while a plan file plugs and pulls virtual
 * boards at set times. The fixture supplies the plan, the arguments and the log file, and most
 * tests compare the JSON lines of that log with what the plan should produce. Serials are unique
 * within a plan unless the same board is meant to come back. The plan times rely on how long a
 * pass takes on the bench set up here, so changing the bench delays means checking the plans as
 * well.
 */
#include "CliProcess.h"
#include "CliRun.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>

// station on the virtual bench: a plan plays the technician, plugging boards into ports and
// pulling them out; the station flashes each arrival once, logs it, and ends after --count
// boards or on a signal.
namespace {

// Fast enough for tests, slow enough that a board is still in its pass when the plan pulls
// it or a signal comes (about 1.7 s a board).
QStringList stationBench() {
    return {QStringLiteral("--virtual-report-ms"), QStringLiteral("1"),
            QStringLiteral("--virtual-erase-ms"), QStringLiteral("600")};
}

// Gives every test its own temporary folder for the plan, the log and the state of the virtual
// boards, so that no board or log line carries over from one test to the next.
class Station : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The state folder keeps the boards' flash between runs and between ports. A test that
        // plugs a serial in again, or reads it in a second run, finds the earlier image there.
        ASSERT_TRUE(QDir(dir.path()).mkdir("state"));
    }

    QString path(const QString &name) const { return dir.filePath(name); }

    // A plan line holds the time in milliseconds, the action, the port and, for a plug, the
    // serial. The file name is fixed, so a second call in one test would replace the first plan.
    QString writePlan(const QString &text) {
        QFile file(path("plan.txt"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        // The file is closed as the function returns, which writes out its buffer before the
        // station is started.
        return file.fileName();
    }

    // The extra arguments come last, after the options that every run shares.
    QStringList stationArguments(const QString &plan, const QStringList &extra) const {
        return QStringList{"station",         sampleFirmware(), "--log",
                           path("log.jsonl"), "--virtual-plan", plan,
                           "--virtual-state", path("state")} +
               stationBench() + extra;
    }

    // Can also be called while the station is still running: until the log exists the list is
    // simply empty.
    QList<QJsonObject> logLines() const {
        QFile file(path("log.jsonl"));
        QList<QJsonObject> lines;
        if (!file.open(QIODevice::ReadOnly))
            return lines;
        const QByteArray text = file.readAll();
        // A record has to appear in the log whole. A line without its newline fails the test, even
        // when the log is read in the middle of a run.
        EXPECT_TRUE(text.isEmpty() || text.endsWith('\n')) << "the log ends inside a line";
        for (const QByteArray &line : text.split('\n')) {
            // Splitting a text that ends in a newline leaves an empty last element.
            if (line.isEmpty())
                continue;
            QJsonParseError error{};
            const QJsonDocument document = QJsonDocument::fromJson(line, &error);
            EXPECT_TRUE(document.isObject()) << "not a JSON object: " << line.toStdString();
            // A line that is not an object fails the test but still adds an empty object, so the
            // number of lines stays true.
            lines << document.object();
        }
        return lines;
    }

    static QStringList serialsOf(const QList<QJsonObject> &lines, const QString &result) {
        QStringList serials;
        for (const QJsonObject &line : lines) {
            if (line.value("result").toString() == result)
                serials << line.value("serial").toString();
        }
        // Boards worked on at once finish in no fixed order. Sorting lets the tests compare with a
        // list in ascending order, and duplicates are kept, so a second pass would show.
        serials.sort();
        return serials;
    }

    QTemporaryDir dir;
};

TEST_F(Station, BoardsOneByOneAndSeveralAtOnceAreEachFlashedOnce) {
    // One after another on one port, then three at once on three others; none is pulled
    // before the end, so a second pass of any of them would show in the log.
    const QString plan = writePlan("0    plug 1-2.1 VB000301\n"
                                   "4000 pull 1-2.1\n"
                                   "4200 plug 1-2.1 VB000302\n"
                                   "4200 plug 1-2.2 VB000303\n"
                                   "4200 plug 1-2.3 VB000304\n"
                                   "4200 plug 1-2.4 VB000305\n");
    // The station ends by itself after the fifth result. Any repeated pass would use up one of the
    // five and push another serial out of the list.
    const QStringList arguments = stationArguments(plan, {"--count", "5"});
    const CliRun run = runCli(arguments);
    ASSERT_EQ(run.exitCode, 0) << describe(arguments, run);
    const QList<QJsonObject> lines = logLines();
    ASSERT_EQ(lines.size(), 5) << describe(arguments, run);
    EXPECT_EQ(serialsOf(lines, "ok"),
              (QStringList{"VB000301", "VB000302", "VB000303", "VB000304", "VB000305"}));
    for (const QJsonObject &line : lines) {
        EXPECT_EQ(line.value("firmware_before").toString(), "1.6");
        EXPECT_EQ(line.value("firmware_after").toString(), "2.0");
        // The default of -1 tells a missing exit_code from a real 0.
        EXPECT_EQ(line.value("exit_code").toInt(-1), 0);
        EXPECT_EQ(line.value("file").toString(), "sample-firmware-2.0.hex");
        EXPECT_TRUE(
            QDateTime::fromString(line.value("time").toString(), Qt::ISODateWithMs).isValid());
        // Every phase of a full pass has its time in the record, from the first handshake to the
        // return of the application.
        for (const char *phase :
             {"handshake", "enter", "connect", "erase", "program", "verify", "return"})
            EXPECT_TRUE(line.value("seconds").toObject().contains(phase)) << phase;
    }
    EXPECT_TRUE(run.out.contains("Station: 5 boards, 5 ok, 0 failed, 0 already current"))
        << describe(arguments, run);
}

TEST_F(Station, ABoardLeftPluggedIsNotFlashedAgain) {
    // VB000311 stays on its port after its result; the station ends only with the second
    // board, so by then the first has sat there through several seconds of device changes
    // (its own return included).
    const QString plan = writePlan("0    plug 1-2.1 VB000311\n"
                                   "5000 plug 1-2.2 VB000312\n");
    // If the first board were taken again, its second result would complete the count and VB000312
    // would be missing from the log.
    const QStringList arguments = stationArguments(plan, {"--count", "2"});
    const CliRun run = runCli(arguments);
    ASSERT_EQ(run.exitCode, 0) << describe(arguments, run);
    EXPECT_EQ(serialsOf(logLines(), "ok"), (QStringList{"VB000311", "VB000312"}))
        << describe(arguments, run);
}

TEST_F(Station, ABoardPluggedOverAFinishedOneIsANewArrival) {
    // The port still holds VB000321 (finished, "unplug") when VB000322 takes its place.
    const QString plan = writePlan("0    plug 1-2.1 VB000321\n"
                                   "5000 plug 1-2.1 VB000322\n");
    // The plan has no pull between the two plugs, so the port being occupied does not tell the
    // boards apart.
    const QStringList arguments = stationArguments(plan, {"--count", "2"});
    const CliRun run = runCli(arguments);
    ASSERT_EQ(run.exitCode, 0) << describe(arguments, run);
    EXPECT_EQ(serialsOf(logLines(), "ok"), (QStringList{"VB000321", "VB000322"}));
}

TEST_F(Station, ABoardPulledMidPassFailsAndTheNextOnItsPortIsFlashed) {
    // The pull comes after the erase (arrival + 0.3 s restart + 0.6 s erase), in the middle
    // of writing and reading back.
    const QString plan = writePlan("0    plug 1-2.1 VB000331\n"
                                   "1200 pull 1-2.1\n"
                                   "2000 plug 1-2.1 VB000332\n");
    const QStringList arguments = stationArguments(plan, {"--count", "2"});
    const CliRun run = runCli(arguments);
    // One failed board decides the exit code, although the later one succeeded.
    EXPECT_EQ(run.exitCode, 6) << describe(arguments, run);
    const QList<QJsonObject> lines = logLines();
    // The failed board counts towards --count too; the second one completes it.
    ASSERT_EQ(lines.size(), 2) << describe(arguments, run);
    // The order is fixed here, as the second board arrives after the first has been pulled.
    EXPECT_EQ(lines[0].value("serial").toString(), "VB000331");
    EXPECT_EQ(lines[0].value("result").toString(), "device-fault");
    EXPECT_TRUE(lines[0].value("message").toString().contains("left the bus"))
        << describe(arguments, run);
    EXPECT_EQ(lines[1].value("serial").toString(), "VB000332");
    EXPECT_EQ(lines[1].value("result").toString(), "ok");
    // The closing summary repeats each failure with port, serial and reason, so nobody has to
    // search the earlier output.
    EXPECT_TRUE(run.out.contains(QRegularExpression("Failed:\\n\\s+1-2\\.1\\s+VB000331\\s+.*left")))
        << describe(arguments, run);
}

TEST_F(Station, SkipCurrentLeavesABoardThatHoldsTheImage) {
    // VB000341 is flashed on one port, then plugged into another: its image is read back
    // and found current, and nothing is erased.
    const QString plan = writePlan("0    plug 1-2.1 VB000341\n"
                                   "7000 pull 1-2.1\n"
                                   "7200 plug 1-2.2 VB000341\n");
    // The first pass has 7 s to finish before the pull. Both runs of the board are counted, the
    // skipped one included.
    const QStringList arguments = stationArguments(plan, {"--count", "2", "--skip-current"});
    const CliRun run = runCli(arguments);
    ASSERT_EQ(run.exitCode, 0) << describe(arguments, run);
    const QList<QJsonObject> lines = logLines();
    ASSERT_EQ(lines.size(), 2) << describe(arguments, run);
    // On its first visit the board still holds the old firmware, so --skip-current does not apply.
    EXPECT_EQ(lines[0].value("result").toString(), "ok");
    EXPECT_EQ(lines[1].value("result").toString(), "already-current");
    EXPECT_EQ(lines[1].value("port").toString(), "1-2.2");
    // The version found on the second visit is the one written on the first, carried over by the
    // state folder.
    EXPECT_EQ(lines[1].value("firmware_before").toString(), "2.0");
    // The record lists times for phases that took place; a missing erase shows that the flash was
    // left alone.
    EXPECT_FALSE(lines[1].value("seconds").toObject().contains("erase"));
    EXPECT_TRUE(run.out.contains("Station: 2 boards, 1 ok, 0 failed, 1 already current"))
        << describe(arguments, run);
}

TEST_F(Station, CountEndsAfterThatManyBoards) {
    const QString plan = writePlan("0   plug 1-2.1 VB000351\n"
                                   "0   plug 1-2.2 VB000352\n"
                                   "0   plug 1-2.3 VB000353\n");
    // Three boards are there from the start, more than the count allows. Which two are taken is
    // left open.
    const QStringList arguments = stationArguments(plan, {"--count", "2", "--json"});
    const CliRun run = runCli(arguments);
    ASSERT_EQ(run.exitCode, 0) << describe(arguments, run);
    // Two boards started, two finished; the third is never touched.
    EXPECT_EQ(logLines().size(), 2);
    // With --json stdout holds one object per line and no summary. Trimming removes the last
    // newline, which would otherwise add an empty third element.
    const QStringList objects = run.out.trimmed().split('\n');
    ASSERT_EQ(objects.size(), 2) << describe(arguments, run);
    for (const QString &object : objects)
        EXPECT_EQ(QJsonDocument::fromJson(object.toUtf8()).object().value("result").toString(),
                  "ok");
}

TEST_F(Station, AWorkerThatStopsAnsweringIsEndedAndItsPortFails) {
    const QString plan = writePlan("0   plug 1-2.1 VB000391\n"
                                   "0   plug 1-2.2 VB000392\n");
    const QStringList arguments = stationArguments(plan, {"--count", "2"});
    CliProcess station(arguments);
    // Waits until the board is being verified, so that its worker is known to be running and in
    // the middle of the job.
    ASSERT_TRUE(station.waitForOutput("1-2.2: VB000392 verify"));
    // Each port is served by a process of its own; a result of 0 means that none was found.
    const pid_t silent = station.workerOn("1-2.2");
    ASSERT_NE(silent, 0);
    ::kill(silent, SIGSTOP);
    // A process halted by SIGSTOP still exists and keeps its pipes open, so the station gets no
    // exit or end of output to react to. It has to notice the silence.
    const CliRun run = station.finish();
    EXPECT_EQ(run.exitCode, 6) << describe(arguments, run);
    const QList<QJsonObject> lines = logLines();
    ASSERT_EQ(lines.size(), 2) << describe(arguments, run);
    // The other port's board must finish normally, which shows that a silent worker does not hold
    // up its neighbours.
    EXPECT_EQ(serialsOf(lines, "ok"), QStringList{"VB000391"});
    // The two results can come in either order, so the failed one is looked up by its port.
    for (const QJsonObject &line : lines) {
        if (line.value("port").toString() == "1-2.2") {
            EXPECT_TRUE(line.value("message").toString().startsWith("timed out"))
                << line.value("message").toString().toStdString();
        }
    }
    // The halted process would not go away by itself, so its absence means that the station ended
    // it.
    EXPECT_FALSE(processRuns(silent)) << "the silent worker was ended";
}

// One signal lets the boards in work finish and ends with 0. A second one stops them and ends with
// 130, the customary 128 plus 2 for SIGINT.
struct SignalCase {
    const char *name;
    int signalCount;
    int exitCode;
};

class StationSignal : public Station, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(StationSignal, BoardsInProgressFinishOrStop) {
    const SignalCase &signalCase = GetParam();
    const QString plan = writePlan("0   plug 1-2.1 VB000361\n"
                                   "0   plug 1-2.2 VB000362\n");
    QProcess process;
    // No --count is given, so the station would wait for more boards without end; the signals are
    // what ends it.
    process.start(cliProgram(), stationArguments(plan, {}));
    ASSERT_TRUE(process.waitForStarted());
    // Both boards are in their pass (past the bootloader's start) when the signals come.
    QElapsedTimer clock;
    clock.start();
    // Gives up after 20 s, and also stops waiting once a result is in the log, since a board is
    // then already finished.
    while (clock.elapsed() < 20000 && logLines().isEmpty()) {
        process.waitForReadyRead(50);
        // peek leaves the data in the buffer. The count thus covers all output so far, and the
        // full text is still there to be read after the end.
        if (process.peek(1 << 20).count("erase") >= 2)
            break;
    }
    for (int i = 0; i < signalCase.signalCount; ++i) {
        ::kill(pid_t(process.processId()), SIGINT);
        // Signals of the same kind that are still pending merge into one, so without the pause two
        // SIGINTs could arrive as a single one.
        QThread::msleep(100);
    }
    ASSERT_TRUE(process.waitForFinished(30000));
    const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
    EXPECT_EQ(process.exitCode(), signalCase.exitCode) << out.toStdString();
    const QList<QJsonObject> lines = logLines();
    // Stopped boards are logged as well: both cases must give a record for each board.
    ASSERT_EQ(lines.size(), 2) << out.toStdString();
    if (signalCase.signalCount == 1) {
        EXPECT_EQ(serialsOf(lines, "ok"), (QStringList{"VB000361", "VB000362"}));
        EXPECT_TRUE(out.contains("Station: 2 boards, 2 ok")) << out.toStdString();
    } else {
        EXPECT_EQ(serialsOf(lines, "stopped"), (QStringList{"VB000361", "VB000362"}));
        for (const QJsonObject &line : lines)
            EXPECT_TRUE(line.value("message").toString().contains("stopped"))
                << line.value("message").toString().toStdString();
        EXPECT_TRUE(out.contains("Failed:")) << out.toStdString();
    }
}

// The generator takes the name of the case, so the tests end in /Once and /Twice instead of a
// number.
INSTANTIATE_TEST_SUITE_P(Signals, StationSignal,
                         ::testing::Values(SignalCase{"Once", 1, 0}, SignalCase{"Twice", 2, 130}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Station, ABadFileOrAnUnwritableLogTouchesNoBoard) {
    QFile bad(path("bad.hex"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The length and the data digits are well formed, but XX is not a hexadecimal checksum.
    bad.write(":10100000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFXX\n");
    bad.close();
    const QString plan = writePlan("0 plug 1-2.1 VB000371\n");
    struct Case {
        QString file;
        QString log;
        int exitCode;
    };
    // A missing or unusable firmware file gives 5, while a log that can't be created gives 2 as a
    // usage error.
    const Case cases[] = {
        {path("missing.hex"), path("log.jsonl"), 5},
        {path("bad.hex"), path("log.jsonl"), 5},
        {sampleFirmware(), path("no-such-folder/log.jsonl"), 2},
    };
    for (const Case &c : cases) {
        // Without --count a station that got past its checks would not end by itself, so the
        // refusal has to come at the start.
        const QStringList arguments =
            QStringList{"station",        c.file, "--log",           c.log,
                        "--virtual-plan", plan,   "--virtual-state", path("state")} +
            stationBench();
        const CliRun run = runCli(arguments, 20000);
        EXPECT_EQ(run.exitCode, c.exitCode) << describe(arguments, run);
        EXPECT_FALSE(run.out.contains("arrived")) << describe(arguments, run);
        // The folder was empty at the start of the test and must still be, as no virtual board may
        // have come into being.
        EXPECT_TRUE(QDir(path("state")).isEmpty()) << describe(arguments, run);
    }
}

// The image read back from a board as the program region's bytes, by srec_cat.
QByteArray regionOf(const QString &hexFile) {
    const QString srecCat = QStandardPaths::findExecutable("srec_cat");
    // Empty bytes stand for a missing tool; the caller's size check then fails.
    if (srecCat.isEmpty())
        return {};
    QProcess process;
    // srec_cat applies these steps from left to right. The crop keeps 0x1000 up to but not
    // including 0x8000, the fill puts 0xFF into the gaps, and the offset moves the start to 0.
    // That gives 0x7000 bytes, and the offset has to come last because the two ranges are device
    // addresses.
    process.start(srecCat, {hexFile, "-intel", "-crop", "0x1000", "0x8000", "-fill", "0xFF",
                            "0x1000", "0x8000", "-offset", "-0x1000", "-o", "-", "-binary"});
    process.waitForFinished(30000);
    return process.readAllStandardOutput();
}

TEST_F(Station, TheLogsDigestIsThatOfTheImageReadBackFromEachBoard) {
    ASSERT_FALSE(QStandardPaths::findExecutable("srec_cat").isEmpty())
        << "srec_cat (Debian package srecord) is needed";
    const QString plan = writePlan("0   plug 1-2.1 VB000381\n"
                                   "0   plug 1-2.2 VB000382\n");
    const QStringList arguments = stationArguments(plan, {"--count", "2"});
    const CliRun run = runCli(arguments);
    ASSERT_EQ(run.exitCode, 0) << describe(arguments, run);
    const QList<QJsonObject> lines = logLines();
    ASSERT_EQ(lines.size(), 2);
    for (const QJsonObject &line : lines) {
        // The same board, on a bench of its own that shares the boards' flash.
        QFile single(path("single.txt"));
        // Opening for writing empties the file, so on the second pass the plan holds just the
        // second board.
        ASSERT_TRUE(single.open(QIODevice::WriteOnly));
        single.write(
            QStringLiteral("0 plug 1-2.9 %1\n").arg(line.value("serial").toString()).toUtf8());
        single.close();
        const QString back = path(line.value("serial").toString() + ".hex");
        // Port 1-2.9 is not used by the station's plan. The board is recognised by its serial, and
        // the shared state folder gives it the flash that the station wrote.
        const QStringList read = {"read",
                                  back,
                                  "--enter",
                                  "--port",
                                  "1-2.9",
                                  "--virtual-plan",
                                  single.fileName(),
                                  "--virtual-state",
                                  path("state"),
                                  "--virtual-report-ms",
                                  "0",
                                  "--quiet"};
        const CliRun readBack = runCli(read);
        ASSERT_EQ(readBack.exitCode, 0) << describe(read, readBack);
        const QByteArray region = regionOf(back);
        // Checked before the digest, so a failed conversion is reported as a wrong size and not as
        // a wrong image.
        ASSERT_EQ(region.size(), 0x7000);
        // The digest covers the whole region with its blank bytes as 0xFF, not just the data
        // records of the firmware file. It is compared as lowercase hex text.
        EXPECT_EQ(line.value("image_sha256").toString().toLatin1(),
                  QCryptographicHash::hash(region, QCryptographicHash::Sha256).toHex())
            << line.value("serial").toString().toStdString();
    }
}

} // namespace
