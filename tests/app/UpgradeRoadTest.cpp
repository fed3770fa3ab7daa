// The firmware road as the user walks it: from the running board through the upgrade window
// and back to the board with its new firmware.

#include "UpgradeTestBench.h"

#include "link/BoardCommands.h"
#include "upgrade/PICUpgradeUtils.h"

#include <QAction>
#include <QTest>
#include <QToolButton>

namespace upgrade_test {
namespace {

using UpgradeRoad = UpgradeBenchTest;

TEST_F(UpgradeRoad, UserUpgradesTheBoardAndItReturnsWithTheNewFirmware) {
    // The file dialog takes its answer from this list. The version has to differ from the 1.6 the
    // board starts with, or the last step could not tell the new firmware from the old.
    prompts.files << hexFile(QStringLiteral("firmware-2.0.hex"), firmwareImage(2, 0));
    bench->plugBoard();
    startProgram();

    // The board is connected, identified and polled.
    ASSERT_TRUE(waitUntil([&] { return boardConnectedWith(QStringLiteral("Firmware Ver: 1.6")); }));
    // The panel text only proves that the board was identified; a status command among those it
    // received shows that polling has begun too.
    ASSERT_TRUE(waitUntil([&] {
        for (const ReceivedCommand &command : bench->board()->receivedCommands())
            if (command.code == cmdGetStatus)
                return true;
        return false;
    }));

    // Written by the steps while run() is working and checked after it, so both have to be
    // declared outside the story.
    bool openedModally = false;
    QStringList linesAfterProgram;
    // when() only stores the steps. Their conditions are first tested in run(), so the story can
    // be built before F11 is pressed.
    UserStory story;
    story
        .when(
            QStringLiteral("the upgrade window is connected"),
            [&] { return upgradeShown() && consoleHas("Device bootloader connected..."); },
            [&] {
                // Has to be read while the window is open; by the end of the story it is closed.
                openedModally = QApplication::activeModalWidget() == upgrade();
                upgrade()->tbtnFileOpen->click();
            })
        .when(
            QStringLiteral("the file is imported"),
            [&] { return consoleHas("Hex File imported successfully."); },
            [&] { upgrade()->tbtnProgram->click(); })
        .when(
            QStringLiteral("the programming pass ends"),
            [&] { return consoleHas("Verify passed!") || consoleHas("Verify failed!"); },
            [&] {
                // Copied before the reset, which adds a console line of its own. The step accepts
                // either verify result, so a failed verify shows up as a difference in these lines
                // and not as a story that waits for its time-out.
                linesAfterProgram = console();
                upgrade()->menuReset->trigger();
            })
        .when(QStringLiteral("the board is back with its new firmware"), [&] {
            return !upgradeShown() && boardConnectedWith(QStringLiteral("Firmware Ver: 2.0"));
        });

    // F11, and OK in the confirmation box.
    QTest::keyClick(mainWindow(), Qt::Key_F11);
    // The scripted prompt answers OK at once, so the question is on record before the story runs.
    // Without it no upgrade window would come, and the assertion stops the test here instead of
    // after the full story time.
    ASSERT_EQ(prompts.confirmations,
              QStringList{"This will place the Corvane in the Firmware Update mode"});
    ASSERT_TRUE(story.run(StoryRealMs, unplugRescue()));

    EXPECT_TRUE(openedModally);
    EXPECT_EQ(linesAfterProgram, (QStringList{
                                     "Device bootloader connected...",
                                     "Hex File imported successfully.",
                                     "Erase Device...Please be patient",
                                     "Erase Complete!",
                                     "Program Device...Please be patient",
                                     "Program Complete!",
                                     "Beginning verify, please wait.....",
                                     "Downloaded PIC Data",
                                     "Verify passed!",
                                 }));
    EXPECT_EQ(console().last(), QStringLiteral("Reset Device..."));
    EXPECT_TRUE(inBoardMode());
    // An exact match, unlike the search in the story: the serial number must be shown along with
    // the new version.
    EXPECT_EQ(mainWindow()->sbarInfo->panelText(1),
              QStringLiteral("S/N: VB000123 Firmware Ver: 2.0"));
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();
}

TEST_F(UpgradeRoad, BootloaderPresentAtStartOpensTheWindowOnTheFirstTick) {
    bool modal = false;
    UserStory story;
    story
        .when(
            QStringLiteral("the upgrade window is connected"),
            [&] { return upgradeShown() && consoleHas("Device bootloader connected..."); },
            [&] {
                modal = QApplication::activeModalWidget() == upgrade();
                // The test closes nothing itself; the window has to go because the bootloader left
                // the bus.
                bench->unplugBootloader();
            })
        .when(QStringLiteral("the window closes"), [&] { return !upgradeShown(); });
    startInBootloader();
    ASSERT_TRUE(story.run(StoryRealMs, unplugRescue()));

    EXPECT_TRUE(modal);
    EXPECT_EQ(console().first(), QStringLiteral("Device bootloader connected..."));
    EXPECT_TRUE(inBoardMode());
}

TEST_F(UpgradeRoad, WindowClosedByTheUserLeavesTheBootloaderRoutedToIt) {
    UserStory story;
    story
        .when(
            QStringLiteral("the upgrade window is connected"),
            [&] { return upgradeShown() && consoleHas("Device bootloader connected..."); },
            [&] { upgrade()->close(); })
        .when(QStringLiteral("the window closes"), [&] { return !upgradeShown(); });
    startInBootloader();
    ASSERT_TRUE(story.run(StoryRealMs, unplugRescue()));
    // The bootloader is still attached, so the mode must outlast the window. The rest of the test
    // builds on this.
    ASSERT_TRUE(linkState().BootLoaderMode);

    // A reply of the bootloader still reaches the upgrade side, not the board parser.
    BootloaderState &boot = bootState();
    // Connecting has already set the flag and filled the buffer. Both are cleared so that only the
    // answer to the query below can satisfy the checks.
    boot.PICResponseReceived = false;
    boot.BootInfo.fill(0);
    QueryDevice();
    ASSERT_TRUE(waitUntil([&] { return boot.PICResponseReceived; }));
    // The reply repeats the command in its first byte and gives the size of the data field in its
    // second.
    EXPECT_EQ(boot.BootInfo[0], QUERY_DEVICE);
    EXPECT_EQ(boot.BootInfo[1], VirtualBootloader::PacketDataFieldSize);

    // The window is not shown again while the same bootloader stays.
    EXPECT_FALSE(waitUntil([&] { return upgradeShown(); }, 300));
    EXPECT_TRUE(linkState().BootLoaderMode);

    // Only now may the mode end: inBoardMode() needs the mode flag cleared, the bootloader handle
    // null and the window hidden.
    bench->unplugBootloader();
    EXPECT_TRUE(waitUntil([&] { return inBoardMode(); }));
}

TEST_F(UpgradeRoad, ExitResetsTheDeviceAndTheWindowClosesWhenTheBootloaderLeaves) {
    int resets = 0;
    UserStory story;
    story
        .when(
            QStringLiteral("the upgrade window is connected"), [&] { return connected(); },
            [&] {
                // Connected once the window is up, so the count covers what the click on the close
                // button causes.
                QObject::connect(bench->bootloader(), &VirtualBootloader::resetRequested,
                                 [&] { ++resets; });
                // No step unplugs the bootloader. The window has to close through the reset alone,
                // or the rescue steps in and the story fails.
                upgrade()->tbtnClose->click();
            })
        .when(QStringLiteral("the window closes"), [&] { return !upgradeShown(); });
    startInBootloader();
    ASSERT_TRUE(story.run(StoryRealMs, unplugRescue()));

    EXPECT_EQ(resets, 1);
    EXPECT_EQ(console(), (QStringList{"Device bootloader connected...", "Reset Device..."}));
    EXPECT_TRUE(inBoardMode());
}

TEST_F(UpgradeRoad, HexFolderIsSavedAndOffersItselfInTheNextRun) {
    // A subfolder, so that the remembered folder can be told from the program folder, where the
    // first dialog starts.
    const QString hexPath = hexFile(QStringLiteral("releases/fw.hex"), firmwareImage(2, 0));
    const QString hexFolder = QFileInfo(hexPath).absolutePath() + QLatin1Char('/');
    // A single answer for two runs: the first dialog takes it, and the second finds the list
    // empty, which counts as a cancel.
    prompts.files << hexPath;

    // Builds a new story on each call, since a story that has run has used up its steps.
    const auto openOnce = [&] {
        UserStory story;
        story
            .when(
                QStringLiteral("the upgrade window is connected"),
                [&] { return upgradeShown() && consoleHas("Device bootloader connected..."); },
                [&] { upgrade()->tbtnFileOpen->click(); })
            .when(
                QStringLiteral("the open has ended"),
                [&] {
                    // Both outcomes end the step because the first run imports a file and the
                    // second is cancelled.
                    return consoleHas("Hex File imported successfully.") ||
                           consoleHas("No file selected!");
                },
                [&] { bench->unplugBootloader(); })
            .when(QStringLiteral("the window closes"), [&] { return !upgradeShown(); });
        return story.run(StoryRealMs, unplugRescue());
    };

    startInBootloader();
    ASSERT_TRUE(openOnce());
    ASSERT_EQ(prompts.fileQuestions.size(), 1u);
    EXPECT_EQ(prompts.fileQuestions[0].title, QStringLiteral("New HEX File"));
    // Compared as QDir, so a trailing slash makes no difference; the saved folder below is
    // compared as text and must end in one.
    EXPECT_EQ(QDir(prompts.fileQuestions[0].directory), QDir(AppPaths::programDir()));
    EXPECT_EQ(prompts.fileQuestions[0].filter, QStringLiteral("HEX Files (*.HEX *.hex *.Hex)"));
    EXPECT_EQ(upgrade()->PICHexFileDir, hexFolder);
    // Read while the program is still running, so the folder must be saved by the open itself and
    // not only at exit. The product ID from the set-up must survive that write.
    const QByteArray ini = readFile(iniPath());
    EXPECT_TRUE(ini.contains(("HEX File Dir=" + hexFolder).toUtf8())) << ini.toStdString();
    EXPECT_TRUE(ini.contains("Rudu VeDo PID=0x7A31")) << ini.toStdString();

    // Drops the windows, the bench and the link state but keeps the program folder with its INI,
    // the one place the next run can get the folder from.
    endProgram();
    startInBootloader();
    // Checked before any dialog opens, so the value comes from start-up.
    EXPECT_EQ(mainWindow()->HexFileDir, hexFolder);
    ASSERT_TRUE(openOnce()); // cancelled: no file left to choose
    // The prompts outlive endProgram(), so the questions of both runs add up and the second run's
    // is at index 1.
    ASSERT_EQ(prompts.fileQuestions.size(), 2u);
    EXPECT_EQ(prompts.fileQuestions[1].directory, hexFolder);
    EXPECT_TRUE(consoleHas("No file selected!"));
}

} // namespace
} // namespace upgrade_test
