// The board and the bootloader coming and going, as the main window handles it.

#include "MainHarness.h"

#include "app/ColorTrackBar.h"
#include "app/OnOffSwitch.h"
#include "app/StatusBar.h"
#include "link/BoardCommands.h"
#include "link/HIDInterface.h"
#include "sim/VirtualBoard.h"
#include "sim/VirtualBootloader.h"
#include "sim/VirtualDevice.h"
#include "sim/VirtualHidController.h"

#include <QAccessible>
#include <QFile>
#include <QLabel>
#include <functional>

using namespace main_test;

namespace {

// A HID device the program does not know: a keyboard, say, that prints now and then.
class StrangerDevice : public VirtualDevice {
  public:
    // The IDs differ from the 0x1209 and 0x7A31 that boardIni() writes into the settings.
    StrangerDevice() : VirtualDevice(0x046D, 0xC31C, QStringLiteral("keyboard")) {}
    // Sends 64 bytes, as much as a board report adds to the receive queue, so a report taken by
    // mistake would show in RxQueueCount().
    void chatter() { sendInputReport(QByteArray(64, 'k')); }

  protected:
    void handleOutputReport(const QByteArray &) override {}
};

class DeviceEventsTest : public MainWindowTest {
  protected:
    // The base class must go first: it sets the program folder from which writeIni() gets its
    // path. The settings have to be there before startProgram().
    void SetUp() override {
        MainWindowTest::SetUp();
        writeIni(boardIni());
    }
};

// The board is plugged in after the start, so it comes in as an arrival rather than being found
// there.
TEST_F(DeviceEventsTest, PluggingTheBoardShowsItThenSplitsTheStatusBarAndTakesHoldOfIt) {
    startProgram(false);
    runFor(100);

    bench->plugBoard();
    ASSERT_TRUE(waitFor([&] { return main()->DareRoZiHID != nullptr; }));

    EXPECT_EQ(console().value(0), QStringLiteral("Riva VuRA Ruvuzor plugged in"));
    EXPECT_EQ(main()->sbarInfo->simpleText(), QStringLiteral("Riva VuRA Ruvuzor plugged in"));
    EXPECT_FALSE(main()->sbarInfo->isSimplePanel());
    // The cast brings both sides to the same pointer type, so the comparison is one of device
    // objects.
    EXPECT_EQ(main()->DareRoZiHID, static_cast<HidDevice *>(board()));
    EXPECT_TRUE(bench->controller()->isCheckedOut(board()));
    EXPECT_TRUE(main()->timerInterval.isActive());
    // The arrival reset both panels: off and 50 mA.
    EXPECT_EQ(main()->Chg1mAmps(), 50);
    EXPECT_EQ(main()->Chg2mAmps(), 50);
    EXPECT_EQ(main()->labelChg1Current->text(), QStringLiteral("50mA"));
    EXPECT_EQ(main()->Chg1PotValue, (TPOTSetting{256, 256}));
    EXPECT_EQ(console().value(1), QStringLiteral("Charger #1 is OFF"));
    EXPECT_EQ(console().value(2), QStringLiteral("Charger #2 is OFF"));

    // The next polling tick starts the handshake.
    EXPECT_TRUE(waitForLine(QStringLiteral("Sent connection request")));
}

TEST_F(DeviceEventsTest, UnpluggingTheBoardReturnsTheWindowToIdle) {
    startProgram(true);
    ASSERT_TRUE(connectBoard());
    // Marks the end of the console, so that mid() below returns only what unplugging added: the
    // two OFF lines and nothing about the unplugging itself, which goes to the status bar.
    const int linesBefore = int(console().size());

    bench->unplugBoard();
    ASSERT_TRUE(waitFor([&] { return main()->sbarInfo->isSimplePanel(); }));

    EXPECT_EQ(main()->sbarInfo->simpleText(), QStringLiteral("Riva VuRA Ruvuzor unplugged"));
    EXPECT_FALSE(console().contains(QStringLiteral("Riva VuRA Ruvuzor unplugged")));
    EXPECT_EQ(console().mid(linesBefore), (QStringList{QStringLiteral("Charger #1 is OFF"),
                                                       QStringLiteral("Charger #2 is OFF")}));
    EXPECT_EQ(main()->DareRoZiHID, nullptr);
    EXPECT_EQ(linkState().CurrentHID, nullptr);
    EXPECT_FALSE(linkState().handshake.BoardIdentified);
    EXPECT_FALSE(linkState().handshake.SerialNumberReceived);
    // Entry 1 of the list is the board; the bootloader test below uses entry 0.
    EXPECT_FALSE(linkState().devices.HIDDeviceList[1].InitDone);
    EXPECT_EQ(main()->FixtureType(), TFixtureType::ftyNONE);
    EXPECT_TRUE(main()->timerInterval.isActive());

    // Back again: the handshake starts over.
    board()->clearReceivedCommands();
    bench->plugBoard();
    // Counts to two because the line from the first connection is still in the console, and
    // waiting for the line alone would succeed at once.
    EXPECT_TRUE(waitFor([&] { return countLines(QStringLiteral("Connection complete")) == 2; }));
}

TEST_F(DeviceEventsTest, TheBootloaderIsTakenHoldOfAndHandedOffOnTheNextTick) {
    startProgram(false);
    // Put in place before the bootloader arrives, so the hand-off is counted and no real upgrade
    // window opens.
    RecordingUpgradeWindow &upgrade = recordUpgradeWindow();
    bench->plugBootloader();
    ASSERT_TRUE(waitFor([&] { return upgrade.showCount == 1; }));

    EXPECT_EQ(console().value(0), QStringLiteral("Bootloader plugged in"));
    EXPECT_EQ(linkState().BootLoaderHID, static_cast<HidDevice *>(bench->bootloader()));
    EXPECT_FALSE(main()->sbarInfo->isSimplePanel());
    EXPECT_TRUE(console().contains(QStringLiteral("Bootloader Started")));
    EXPECT_TRUE(linkState().BootLoaderMode);
    EXPECT_TRUE(linkState().devices.HIDDeviceList[0].InitDone);

    // Handed off once: the next tick stops polling.
    EXPECT_TRUE(waitFor([&] { return !main()->timerInterval.isActive(); }));
    // Still one: the tick that stopped the polling did not show the window again.
    EXPECT_EQ(upgrade.showCount, 1);

    bench->unplugBootloader();
    ASSERT_TRUE(waitFor([&] { return main()->sbarInfo->isSimplePanel(); }));
    EXPECT_EQ(upgrade.closeCount, 1);
    EXPECT_FALSE(linkState().BootLoaderMode);
    EXPECT_EQ(linkState().BootLoaderHID, nullptr);
    EXPECT_FALSE(linkState().devices.HIDDeviceList[0].InitDone);
    EXPECT_EQ(main()->sbarInfo->simpleText(), QStringLiteral("Bootloader unplugged"));
    EXPECT_TRUE(main()->timerInterval.isActive());
}

TEST_F(DeviceEventsTest, ADeviceNotInTheTableIsIgnoredByEveryHandler) {
    startProgram(false);
    runFor(100);
    // Taken after the start has settled; the stranger's arrival, report and removal must all leave
    // it unchanged.
    const QString text = main()->sbarInfo->simpleText();
    StrangerDevice stranger;

    bench->controller()->plug(&stranger);
    runFor(300);
    stranger.chatter();
    runFor(300);
    bench->controller()->unplug(&stranger);
    runFor(300);

    EXPECT_EQ(main()->sbarInfo->simpleText(), text);
    EXPECT_TRUE(main()->sbarInfo->isSimplePanel());
    EXPECT_TRUE(console().isEmpty());
    EXPECT_FALSE(bench->controller()->isCheckedOut(&stranger));
    EXPECT_EQ(linkState().rx.RxQueueCount(), 0);
    EXPECT_EQ(main()->DareRoZiHID, nullptr);
}

TEST_F(DeviceEventsTest, AReportFromTheBoardIsQueuedAndAnnouncedOnce) {
    startProgram(true);
    ASSERT_TRUE(connectBoard());
    // Polling is stopped and the traffic under way gets time to end, so that the only report after
    // the mark below is the one printed by the test.
    main()->timerInterval.stop();
    runFor(200);
    const int before = linkState().rx.RxTailPtr;

    board()->printLine(QStringLiteral("Cell voltage 4.12V"));
    ASSERT_TRUE(waitForLine(QStringLiteral("Cell voltage 4.12V")));
    // The queue is a ring of 1025 places, so the tail may have wrapped. From 1000, a report of 64
    // bytes moves it to 39, and 39 - 1000 + 1025 = 64. Any other distance would mean that the
    // report was queued twice or not whole.
    EXPECT_EQ((linkState().rx.RxTailPtr - before + 1025) % 1025, 64);

    // Each arrival is dumped into the log file, the printable bytes spelt out.
    QFile log(QStringLiteral("LogFile-DareRoZI.txt"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray content = log.readAll();
    EXPECT_TRUE(content.startsWith("Program Start on "));
    EXPECT_TRUE(content.contains("RxHeadPtr="));
    // A dash follows each character, the space included.
    EXPECT_TRUE(content.contains("C-e-l-l- -v-o-l-t-a-g-e- -4-.-1-2-V-"));
}

// Both the arrival and the removal of another device make the program look at its devices again,
// and neither may cost the board its connection.
TEST_F(DeviceEventsTest, ADeviceChangeForAnotherDeviceKeepsTheBoardConnected) {
    startProgram(true);
    ASSERT_TRUE(connectBoard());
    StrangerDevice stranger;
    bench->controller()->plug(&stranger);
    runFor(300);
    EXPECT_EQ(main()->DareRoZiHID, static_cast<HidDevice *>(board()));
    EXPECT_TRUE(linkState().devices.HIDDeviceList[1].InitDone);
    EXPECT_FALSE(main()->sbarInfo->isSimplePanel());
    bench->controller()->unplug(&stranger);
    runFor(300);
    EXPECT_EQ(main()->DareRoZiHID, static_cast<HidDevice *>(board()));
}

} // namespace

namespace {

// Whenever the program switches the chargers off, both switches show OFF, and each charger
// is told once.
struct SwitchOffCase {
    const char *what;
    std::function<void(VirtualBench &)> event;
    // The board is still there to hear the off commands.
    bool boardStays;
};

// GoogleTest calls this to print the parameter, so a failure names the event.
void PrintTo(const SwitchOffCase &c, std::ostream *out) { *out << c.what; }

class SwitchesShowOffTest : public DeviceEventsTest,
                            public ::testing::WithParamInterface<SwitchOffCase> {};

TEST_P(SwitchesShowOffTest, BothSwitchesShowOff) {
    startProgram(true);
    recordUpgradeWindow();
    ASSERT_TRUE(connectBoard());
    // Both switches start from ON, as a switch that was already off would prove nothing.
    main()->switchChg1State->setOn(true);
    main()->switchChg2State->setOn(true);
    runFor(200);
    // Drops the handshake and the ON commands, so the list checked at the end holds only what the
    // event caused.
    board()->clearReceivedCommands();
    // The arrival of the board has already printed this line, so the test waits for the count to
    // grow rather than for the line to appear.
    const int offLines = countLines(QStringLiteral("Charger #1 is OFF"));

    GetParam().event(*bench);
    ASSERT_TRUE(
        waitFor([&] { return countLines(QStringLiteral("Charger #1 is OFF")) > offLines; }));
    // Gives a second, unwanted OFF time to arrive before the exact count is checked.
    runFor(200);

    EXPECT_FALSE(main()->switchChg1State->isOn());
    EXPECT_FALSE(main()->switchChg2State->isOn());
    EXPECT_EQ(countLines(QStringLiteral("Charger #1 is OFF")), offLines + 1);
    // The state told to a screen reader has to follow the switch even though the program, not the
    // user, moved it.
    for (OnOffSwitch *onOff : {main()->switchChg1State, main()->switchChg2State})
        EXPECT_FALSE(QAccessible::queryAccessibleInterface(onOff)->state().checked);
    if (GetParam().boardStays) {
        QList<QByteArray> offCommands;
        for (const ReceivedCommand &command : boardCommands(cmdSetChargerPower))
            offCommands << command.payload;
        // Charger 2 is told first, then charger 1. Each payload is the charger's number and a zero
        // for off; the explicit length keeps that zero, which would otherwise end the string.
        EXPECT_EQ(offCommands,
                  (QList<QByteArray>{QByteArray("\x02\x00", 2), QByteArray("\x01\x00", 2)}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    WhenTheProgramSwitchesOff, SwitchesShowOffTest,
    ::testing::Values(
        SwitchOffCase{"the board leaves", [](VirtualBench &b) { b.unplugBoard(); }, false},
        SwitchOffCase{"the bootloader arrives", [](VirtualBench &b) { b.plugBootloader(); }, true}),
    [](const ::testing::TestParamInfo<SwitchOffCase> &info) {
        // Test names may not contain spaces, so "the board leaves" becomes "theboardleaves".
        return QString::fromLatin1(info.param.what).remove(QLatin1Char(' ')).toStdString();
    });

} // namespace
