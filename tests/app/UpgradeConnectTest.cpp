// The upgrade window's connection as the user reads it in its console.

#include "UpgradeTestBench.h"

#include "upgrade/PICUpgradeUtils.h"

namespace upgrade_test {
namespace {

class UpgradeConnect : public UpgradeBenchTest {};

// The bootloader answers the query but never the extended query: the window does not take
// that as a connection.
TEST_F(UpgradeConnect, AnUnansweredExtendedQueryFailsTheConnection) {
    bench->bootloader()->setReplyFault(BootReplyFault::NoExtendedInfo);
    QList<quint8> commands;
    QObject listening;
    QObject::connect(bench->bootloader(), &VirtualBootloader::commandReceived, &listening,
                     [&](quint8 command) { commands << command; });
    QStringList linesAtFailure;
    UserStory story;
    story
        .when(
            QStringLiteral("the connection fails"),
            [this] { return upgradeShown() && consoleHas("Device bootloader connection FAILED!"); },
            [&] {
                linesAtFailure = console();
                bench->unplugBootloader();
            })
        .when(QStringLiteral("back in board mode"), [this] { return inBoardMode(); });
    startInBootloader();
    ASSERT_TRUE(story.run(StoryRealMs, unplugRescue()));

    EXPECT_EQ(linesAtFailure, QStringList{"Device bootloader connection FAILED!"});
    EXPECT_EQ(commands, (QList<quint8>{QUERY_DEVICE, QUERY_EXTENDED_INFO}));
    EXPECT_FALSE(consoleHas("Device bootloader connected..."));
}

} // namespace
} // namespace upgrade_test
