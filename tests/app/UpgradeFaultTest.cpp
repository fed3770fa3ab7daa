// The bootloader failing the user in the middle of an upgrade: each fault ends in bounded
// time with the program back in board mode, its files intact and the board usable again.

#include "UpgradeTestBench.h"

#include <QToolButton>

namespace upgrade_test {
namespace {

class UpgradeFaults : public UpgradeBenchTest {
  protected:
    // Reports the bootloader exchanges before the first PROGRAM_DEVICE of a programming
    // pass: ERASE_DEVICE, QUERY_DEVICE and its reply.
    static constexpr int ReportsBeforeProgram = 3;
    // A full image: 495 PROGRAM_DEVICE and the closing PROGRAM_COMPLETE.
    static constexpr int ProgramReports = 496;
    // How long a fault may take to bring the program back to board mode.
    static constexpr int RecoveryRealMs = 3000;

    // Open, then Program; arm() runs just before Program is clicked, the fault comes by
    // itself or from trigger. Returns the real milliseconds from the fault until the window
    // was closed and the program back in board mode.
    qint64 programThroughFault(const std::function<void()> &arm,
                               const std::function<bool()> &faultCondition,
                               const std::function<void()> &fault) {
        prompts.files << hexFile(QStringLiteral("fw.hex"), firmwareImage(2, 0));
        QElapsedTimer sinceFault;
        UserStory story;
        story
            .when(
                QStringLiteral("connected"), [this] { return connected(); },
                [this] {
                    m_iniBefore = readFile(iniPath());
                    m_logBefore = readFile(mainWindow()->logFile().fileName());
                    upgrade()->tbtnFileOpen->click();
                })
            .when(
                QStringLiteral("imported"),
                [this] { return consoleHas("Hex File imported successfully."); },
                [&] {
                    arm();
                    upgrade()->tbtnProgram->click();
                })
            .when(QStringLiteral("the moment of the fault"), faultCondition,
                  [&] {
                      sinceFault.start();
                      if (fault)
                          fault();
                  })
            .when(QStringLiteral("back in board mode"), [this] { return inBoardMode(); });
        startInBootloader();
        EXPECT_TRUE(story.run(StoryRealMs, unplugRescue()));
        return sinceFault.isValid() ? sinceFault.elapsed() : -1;
    }

    // The INI keeps its settings, the log only grew, and a board plugged in again is
    // identified as usual.
    void expectProgramHealthy() {
        const QByteArray ini = readFile(iniPath());
        for (const char *setting :
             {"Debug Window=OpenDbg", "Vendor ID=0x1209", "Rudu VeDo PID=0x7A31", "HEX File Dir="})
            EXPECT_TRUE(ini.contains(setting)) << setting << " in\n" << ini.toStdString();
        EXPECT_TRUE(ini.startsWith(m_iniBefore.left(m_iniBefore.indexOf("HEX File Dir"))));
        const QByteArray log = readFile(mainWindow()->logFile().fileName());
        EXPECT_TRUE(mainWindow()->logFile().isOpen());
        EXPECT_TRUE(log.startsWith("Program Start on")) << log.left(80).toStdString();
        EXPECT_TRUE(log.startsWith(m_logBefore));

        bench->plugBoard();
        EXPECT_TRUE(waitUntil([&] { return boardConnectedWith(QStringLiteral("Firmware Ver:")); }));
    }

    bool programStarted() const { return consoleHas("Program Device...Please be patient"); }

  private:
    QByteArray m_iniBefore;
    QByteArray m_logBefore;
};

TEST_F(UpgradeFaults, BootloaderUnpluggedDuringTheErase) {
    // An erase far longer than the test may take: only the unplug can end its wait.
    bench->bootloader()->setEraseTimeMs(1000000);
    const qint64 recovery =
        programThroughFault([] {}, [&] { return consoleHas("Erase Device...Please be patient"); },
                            [&] { bench->unplugBootloader(); });

    ASSERT_GE(recovery, 0);
    EXPECT_LT(recovery, RecoveryRealMs);
    EXPECT_TRUE(inBoardMode());
    EXPECT_EQ(console().last(),
              QStringLiteral("Erase did not complete: the bootloader left the bus"));
    EXPECT_FALSE(consoleHas("Erase Complete!"));
    EXPECT_FALSE(programStarted());
    expectProgramHealthy();
}

TEST_F(UpgradeFaults, BootloaderUnpluggedWhileProgramming) {
    const qint64 recovery = programThroughFault(
        [&] { bench->bootloader()->setUnplugAfterReports(ReportsBeforeProgram + 100); },
        [&] { return programStarted(); }, {});

    ASSERT_GE(recovery, 0);
    EXPECT_LT(recovery, RecoveryRealMs);
    EXPECT_TRUE(inBoardMode());
    // Nothing more is sent into the gone device, and nothing claims a finished programming.
    EXPECT_EQ(console().last(),
              QStringLiteral("Program Device stopped: the bootloader left the bus"));
    EXPECT_FALSE(consoleHas("Program Complete!"));
    EXPECT_FALSE(consoleHas("Beginning verify, please wait....."));
    expectProgramHealthy();
}

TEST_F(UpgradeFaults, AnEraseThatNeverEndsIsGivenUpAfterItsBound) {
    bench->bootloader()->setEraseTimeMs(1000000);
    prompts.files << hexFile(QStringLiteral("fw.hex"), firmwareImage(2, 0));
    QElapsedTimer sinceClick;
    qint64 waitedMs = -1;
    QStringList lines;
    qsizetype reportsBefore = 0;
    qsizetype reportsAfter = 0;
    bool busyAfter = true;
    ASSERT_TRUE(runConnected(
        [&](UserStory &story) {
            story
                .when(
                    QStringLiteral("ready"), [] { return true; },
                    [&] { upgrade()->tbtnFileOpen->click(); })
                .when(
                    QStringLiteral("imported"),
                    [&] { return consoleHas("Hex File imported successfully."); },
                    [&] {
                        reportsBefore = bench->bootloader()->writtenReports().size();
                        sinceClick.start();
                        upgrade()->tbtnProgram->click();
                        waitedMs = sinceClick.elapsed();
                        lines = console();
                        reportsAfter = bench->bootloader()->writtenReports().size();
                        busyAfter = upgrade()->isBusy();
                    });
        },
        [&] { return waitedMs >= 0; }));

    const int boundRealMs = TimeBase::toReal(FirmwareOperations::EraseReplyTimeoutMs);
    EXPECT_GE(waitedMs, boundRealMs - 50);
    EXPECT_LT(waitedMs, boundRealMs + RecoveryRealMs);
    EXPECT_EQ(lines.mid(lines.indexOf("Hex File imported successfully.") + 1),
              (QStringList{"Erase Device...Please be patient",
                           "Erase did not complete: no reply from the bootloader"}));
    // ERASE_DEVICE and the QUERY_DEVICE whose reply would have marked its end; no block.
    EXPECT_EQ(reportsAfter - reportsBefore, 2);
    EXPECT_FALSE(busyAfter);
}

TEST_F(UpgradeFaults, AnEraseThatCannotBeWrittenStopsProgram) {
    prompts.files << hexFile(QStringLiteral("fw.hex"), firmwareImage(2, 0));
    QStringList lines;
    ASSERT_TRUE(runConnected(
        [&](UserStory &story) {
            story
                .when(
                    QStringLiteral("ready"), [] { return true; },
                    [&] { upgrade()->tbtnFileOpen->click(); })
                .when(
                    QStringLiteral("imported"),
                    [&] { return consoleHas("Hex File imported successfully."); },
                    [&] {
                        // The bootloader is off the bus before the program has heard of it:
                        // the erase request cannot be written.
                        bench->unplugBootloader();
                        upgrade()->tbtnProgram->click();
                        lines = console();
                    });
        },
        [&] { return !lines.isEmpty(); }));

    EXPECT_EQ(lines.mid(lines.indexOf("Hex File imported successfully.") + 1),
              (QStringList{"Erase Device...Please be patient", "Device Erase Failed"}));
    EXPECT_TRUE(waitUntil([&] { return inBoardMode(); }));
}

TEST_F(UpgradeFaults, BootloaderUnpluggedWhileVerifying) {
    // A hundred GET_DATA requests and their replies into the read-back.
    const qint64 recovery = programThroughFault(
        [&] {
            bench->bootloader()->setUnplugAfterReports(ReportsBeforeProgram + ProgramReports +
                                                       2 * 100);
        },
        [&] { return consoleHas("Beginning verify, please wait....."); }, {});

    ASSERT_GE(recovery, 0);
    EXPECT_LT(recovery, RecoveryRealMs);
    EXPECT_TRUE(inBoardMode());
    EXPECT_EQ(console().last(), QStringLiteral("Verify failed!"));
    EXPECT_FALSE(consoleHas("Downloaded PIC Data"));
    EXPECT_FALSE(consoleHas("Verify passed!"));
    expectProgramHealthy();
}

TEST_F(UpgradeFaults, SilentBootloaderFailsTheConnection) {
    bench->bootloader()->setSilent(true);
    QElapsedTimer connecting;
    qint64 connectMs = -1;
    const QByteArray iniBefore = readFile(iniPath());
    UserStory story;
    story
        .when(
            QStringLiteral("the window opens"), [this] { return upgradeShown(); },
            [&] { connecting.start(); })
        .when(
            QStringLiteral("the connection fails"),
            [this] { return consoleHas("Device bootloader connection FAILED!"); },
            [&] {
                connectMs = connecting.elapsed();
                bench->unplugBootloader();
            })
        .when(QStringLiteral("back in board mode"), [this] { return inBoardMode(); });
    startInBootloader();
    ASSERT_TRUE(story.run(StoryRealMs, unplugRescue()));

    EXPECT_EQ(console(), QStringList{"Device bootloader connection FAILED!"});
    // One response time-out of 1000 program ms, and some room for a busy machine.
    EXPECT_LT(connectMs, RecoveryRealMs);
    EXPECT_EQ(upgrade()->RAMBufferSize, 0);
    EXPECT_EQ(readFile(iniPath()), iniBefore);
    bench->plugBoard();
    EXPECT_TRUE(waitUntil([&] { return boardConnectedWith(QStringLiteral("Firmware Ver: 1.6")); }));
}

} // namespace
} // namespace upgrade_test
