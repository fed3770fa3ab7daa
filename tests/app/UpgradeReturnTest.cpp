// Coming back from the firmware upgrade window: closing it is never a dead end, and the board
// that returns shows its chargers as they are.

#include "UpgradeTestBench.h"

#include "app/LedIndicator.h"
#include "app/OnOffSwitch.h"

#include <QAccessible>
#include <QAction>
#include <QTest>

namespace upgrade_test {
namespace {

using UpgradeReturn = UpgradeBenchTest;

// Escape only closes the window. The bootloader stays attached and BootLoaderMode stays set, so
// the second F11 must lead straight back to the same bootloader. The Reset menu item is what
// finally returns the board, and the second story waits for that.
TEST_F(UpgradeReturn, EscapeInTheUpgradeWindowLeavesF11ToOpenItAgainWithoutAsking) {
    bench->plugBoard();
    startProgram();
    ASSERT_TRUE(waitUntil([&] { return boardConnectedWith(QStringLiteral("Firmware Ver: 1.6")); }));

    // The steps are only queued here. run() starts polling them after the key click below has
    // returned, so the window has to open from the event loop that run() spins, not inside
    // keyClick.
    UserStory closeIt;
    closeIt
        .when(
            QStringLiteral("the upgrade window is connected"), [&] { return connected(); },
            [&] { QTest::keyClick(upgrade(), Qt::Key_Escape); })
        .when(QStringLiteral("the window closes"), [&] { return !upgradeShown(); });
    QTest::keyClick(mainWindow(), Qt::Key_F11);
    ASSERT_TRUE(closeIt.run(StoryRealMs, unplugRescue()));

    // The board is in its bootloader; the status bar says so and how to get back.
    ASSERT_TRUE(linkState().BootLoaderMode);
    EXPECT_TRUE(mainWindow()->sbarInfo->isSimplePanel());
    EXPECT_EQ(mainWindow()->sbarInfo->simpleText(), TformMain::BootloaderReopenHint);

    UserStory reopen;
    reopen
        .when(
            QStringLiteral("the upgrade window is connected again"), [&] { return connected(); },
            [&] { upgrade()->menuReset->trigger(); })
        .when(QStringLiteral("the board is back"), [&] {
            return inBoardMode() && boardConnectedWith(QStringLiteral("Firmware Ver: 1.6"));
        });
    QTest::keyClick(mainWindow(), Qt::Key_F11);
    ASSERT_TRUE(reopen.run(StoryRealMs, unplugRescue()));

    // F11 was pressed twice but the list holds one entry: the first press asked, the second found
    // the board already in its bootloader.
    EXPECT_EQ(prompts.confirmations,
              QStringList{"This will place the Corvane in the Firmware Update mode"});
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();
}

TEST_F(UpgradeReturn, ASwitchThatWasOnShowsOffWhenTheBoardComesBack) {
    bench->plugBoard();
    startProgram();
    ASSERT_TRUE(waitUntil([&] { return boardConnectedWith(QStringLiteral("Firmware Ver: 1.6")); }));
    OnOffSwitch *onOff = mainWindow()->switchChg1State;
    onOff->setOn(true);
    // The interface is fetched once and asked again after the board's return, so the second check
    // shows that a screen reader already holding it learns of the change too.
    QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(onOff);
    ASSERT_TRUE(reader->state().checked);

    UserStory story;
    story
        .when(
            QStringLiteral("the upgrade window is connected"), [&] { return connected(); },
            [&] { upgrade()->menuReset->trigger(); })
        .when(QStringLiteral("the board is back and named"), [&] {
            // inBoardMode() only says that the bootloader and its window are gone. The device and
            // BoardIdentified are awaited as well, since the switch is judged only after the new
            // handshake has named the board.
            return inBoardMode() && mainWindow()->DareRoZiHID &&
                   linkState().handshake.BoardIdentified;
        });
    QTest::keyClick(mainWindow(), Qt::Key_F11);
    ASSERT_TRUE(story.run(StoryRealMs, unplugRescue()));

    EXPECT_FALSE(onOff->isOn());
    EXPECT_FALSE(reader->state().checked);
    EXPECT_TRUE(mainWindow()->ledChg1Shutdown->isLit());
    // The next press switches the charger on, as the switch's picture promises.
    QTest::keyClick(onOff, Qt::Key_Space);
    EXPECT_TRUE(onOff->isOn());
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();
}

} // namespace
} // namespace upgrade_test
