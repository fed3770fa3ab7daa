// Charger commands, the potentiometer words and the status LEDs.

#include "MainHarness.h"

#include "app/LedIndicator.h"
#include "app/OnOffSwitch.h"
#include "app/PotSetting.h"
#include "link/BoardCommands.h"
#include "sim/VirtualBoard.h"

#include <QTest>
#include <stdexcept>

using namespace main_test;

namespace {

// The rows fit 25600 / mA shared between two words: P1 takes up to 256 and P0 the remainder. 75 mA
// gives 341.3, so 256 and 85; 125 mA gives 204.8, so 205 and 0.
TEST(PotSettingTest, TheTableOfCurrentsToTheWord) {
    struct Row {
        int mA;
        uint16_t P1;
        uint16_t P0;
    };
    const Row table[] = {{50, 256, 256}, {75, 256, 85}, {100, 256, 0}, {125, 205, 0},
                         {150, 171, 0},  {200, 128, 0}, {250, 102, 0}, {500, 51, 0},
                         {1000, 26, 0},  {99, 256, 3},  {101, 253, 0}, {60, 256, 171}};
    for (const Row &row : table) {
        // Index 1 holds P1 and index 0 holds P0, the reverse of the order in which the rows and
        // the Command Window show them.
        const TPOTSetting words = CalculatePOTSetting(row.mA);
        EXPECT_EQ(words[1], row.P1) << row.mA << " mA";
        EXPECT_EQ(words[0], row.P0) << row.mA << " mA";
    }
}

TEST(PotSettingTest, EveryCurrentOfTheRangeGivesWordsWithinFullScale) {
    for (int mA = 50; mA <= 1000; ++mA) {
        const TPOTSetting words = CalculatePOTSetting(mA);
        EXPECT_LE(words[0], 256) << mA;
        EXPECT_LE(words[1], 256) << mA;
        // Above 100 mA only P1 is used.
        if (mA > 100) {
            EXPECT_EQ(words[0], 0) << mA;
        }
    }
    // No word exists for zero current, so the calculation must throw instead of returning one.
    EXPECT_THROW(CalculatePOTSetting(0), std::invalid_argument);
}

TEST(PotSettingTest, HalvesGoToTheEvenNeighbour) {
    // 25.6, 85.3 and 102.4 are close to the unrounded words of 1000, 75 and 250 mA. The -0.0 row
    // accepts either sign of zero, since == treats both as equal.
    const double cases[][2] = {{0.5, 0},   {1.5, 2},     {2.5, 2},   {3.5, 4},    {25.6, 26},
                               {85.3, 85}, {-0.5, -0.0}, {-1.5, -2}, {102.4, 102}};
    for (const auto &c : cases)
        EXPECT_EQ(roundHalfEven(c[0]), c[1]) << c[0];
}

// The text reads words[1] first: 75 mA is stored as {85, 256} and shown as 256-85.
TEST(PotSettingTest, TheCommandWindowShowsP1ThenP0) {
    EXPECT_EQ(POTSettingStr(CalculatePOTSetting(50)), QStringLiteral("256-256"));
    EXPECT_EQ(POTSettingStr(CalculatePOTSetting(75)), QStringLiteral("256-85"));
    EXPECT_EQ(POTSettingStr(CalculatePOTSetting(150)), QStringLiteral("171-0"));
}

class ChargersTest : public MainWindowTest {
  protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        writeIni(boardIni());
    }

    // A connected board whose status the test sends itself.
    void connectWithoutPolling() {
        startProgram(true);
        ASSERT_TRUE(connectBoard());
        // Stopping the timer prevents new status requests only. The pause after it lets replies
        // already on their way arrive, and the reports are cleared last so that a test's list
        // begins with its own commands.
        main()->timerInterval.stop();
        runFor(300);
        board()->clearWrittenReports();
    }

    void sendStatus(uint8_t status) {
        // The frame is two FF bytes, the code 23, a data length of 1, the status byte and the
        // closing FE.
        board()->injectBytes(QByteArray::fromHex("FFFF2301") + char(status) + char(0xFE));
        runFor(200);
    }
};

// Index 0 of the setting travels first, each word with its high byte in front: {0x1234, 0x00AB}
// becomes 12 34 00 AB. The charger number comes before the words, and the length byte counts both,
// hence 5.
TEST_F(ChargersTest, EveryCommandHasItsExactBytes) {
    connectWithoutPolling();
    main()->SetChargerCurrent(2, TPOTSetting{0, 256});
    main()->SetChargerCurrent(2, TPOTSetting{256, 256});
    main()->StoreChargerCurrent(1, TPOTSetting{0x1234, 0x00AB});
    main()->SetChargerPower(2, true);
    main()->SetChargerPower(1, false);
    main()->GetStatus();

    // Comparing the whole list also proves the order of the commands and that nothing else was
    // written in between.
    EXPECT_EQ(boardReports(),
              (QList<QByteArray>{
                  reportBytes({0x00, 0xFF, 0xFF, 0x21, 0x05, 0x02, 0x00, 0x00, 0x01, 0x00, 0xFE}),
                  reportBytes({0x00, 0xFF, 0xFF, 0x21, 0x05, 0x02, 0x01, 0x00, 0x01, 0x00, 0xFE}),
                  reportBytes({0x00, 0xFF, 0xFF, 0x22, 0x05, 0x01, 0x12, 0x34, 0x00, 0xAB, 0xFE}),
                  reportBytes({0x00, 0xFF, 0xFF, 0x20, 0x02, 0x02, 0x01, 0xFE}),
                  reportBytes({0x00, 0xFF, 0xFF, 0x20, 0x02, 0x01, 0x00, 0xFE}),
                  reportBytes({0x00, 0xFF, 0xFF, 0x23, 0x01, 0x00, 0xFE})}));
    EXPECT_EQ(linkState().CurrentHID, nullptr);
}

// A command without a board is dropped quietly: no prompt, no console line and no device left
// selected.
TEST_F(ChargersTest, WithoutTheBoardNothingIsSent) {
    startProgram(false);
    main()->SetChargerCurrent(2, TPOTSetting{0, 256});
    main()->StoreChargerCurrent(2, TPOTSetting{0, 256});
    main()->SetChargerPower(2, true);
    main()->GetStatus();
    EXPECT_EQ(linkState().CurrentHID, nullptr);
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_TRUE(console().isEmpty());
}

// Each status byte carries two codes: bits 0 to 2 for "Charger #1" and bits 4 to 6 for "Charger
// #2". The replies come from the test, so polling has to be off or the board's own status would
// overwrite them.
TEST_F(ChargersTest, StatusRepliesLightTheLedsOfTheirCodes) {
    connectWithoutPolling();
    EXPECT_TRUE(ledsLit(1, QStringLiteral("Shutdown")));
    EXPECT_TRUE(ledsLit(2, QStringLiteral("Shutdown")));

    // $25: "Charger #1" code 5 (no LED), "Charger #2" code 2.
    sendStatus(0x25);
    // An empty name asks for a panel with no LED lit; code 5 must also put out the Shutdown LED
    // that was on before.
    EXPECT_TRUE(ledsLit(1, QString()));
    EXPECT_TRUE(ledsLit(2, QStringLiteral("Charging")));
    EXPECT_EQ(main()->ledChg2Charging->currentColor(), QColor(Qt::blue));
    EXPECT_EQ(main()->Chg1State, 5);
    EXPECT_EQ(main()->Chg2State, 2);

    // $71: Done on "Charger #1", Shutdown on "Charger #2".
    sendStatus(0x71);
    EXPECT_TRUE(ledsLit(1, QStringLiteral("Done")));
    EXPECT_EQ(main()->ledChg1Done->currentColor(), QColor(0x32, 0xCD, 0x32));
    EXPECT_TRUE(ledsLit(2, QStringLiteral("Shutdown")));
    EXPECT_EQ(main()->ledChg2Shutdown->currentColor(), QColor(Qt::red));

    sendStatus(0x33);
    EXPECT_TRUE(ledsLit(1, QStringLiteral("Standby")));
    EXPECT_EQ(main()->ledChg1Standby->currentColor(), QColor(Qt::yellow));

    // Bits 3 and 7 are not part of the codes.
    sendStatus(0x88 | 0x12);
    EXPECT_TRUE(ledsLit(1, QStringLiteral("Charging")));
    EXPECT_TRUE(ledsLit(2, QStringLiteral("Done")));
    EXPECT_FALSE(main()->ledChg1Fault->isLit());
    EXPECT_FALSE(main()->ledChg2Fault->isLit());
}

TEST_F(ChargersTest, ARepeatedCodeLeavesThePanelAlone) {
    connectWithoutPolling();
    // 0x57 holds code 7 for "Charger #1", which already shows Shutdown, and code 5 for "Charger
    // #2".
    sendStatus(0x57);
    EXPECT_TRUE(ledsLit(2, QString()));
    EXPECT_EQ(main()->Chg2State, 5);

    // Anything lit meanwhile shows the panel was not touched by the second reply.
    main()->ledChg2Fault->setLit(true);
    main()->ledChg1Done->setLit(true);
    sendStatus(0x57);
    EXPECT_TRUE(main()->ledChg2Fault->isLit());
    EXPECT_TRUE(main()->ledChg1Done->isLit());
    EXPECT_EQ(main()->ledChg1Fault->currentColor(), QColor(0xC0, 0xC0, 0xC0));
}

TEST_F(ChargersTest, UnpluggingTheBoardWhileChargingShowsShutdownOnBothPanels) {
    startProgram(true);
    ASSERT_TRUE(connectBoard());
    // Polling stays on in this test, because the Charging LEDs light only after a status reply
    // reports what the switches started.
    QTest::mouseClick(main()->switchChg1State, Qt::LeftButton);
    QTest::mouseClick(main()->switchChg2State, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] {
        return ledsLit(1, QStringLiteral("Charging")) && ledsLit(2, QStringLiteral("Charging"));
    }));
    EXPECT_TRUE(board()->charger(1).powered);
    EXPECT_TRUE(board()->charger(2).powered);

    bench->unplugBoard();
    ASSERT_TRUE(waitFor([&] { return main()->DareRoZiHID == nullptr; }));
    EXPECT_TRUE(ledsLit(1, QStringLiteral("Shutdown")));
    EXPECT_TRUE(ledsLit(2, QStringLiteral("Shutdown")));
    // 7 is the Shutdown code, the same one that 0x71 carries for "Charger #2".
    EXPECT_EQ(main()->Chg1State, 7);
    EXPECT_EQ(main()->Chg2State, 7);
}

TEST_F(ChargersTest, OneTickHandsOffToTheBootloaderAndAsksTheBoardForStatus) {
    startProgram(true);
    ASSERT_TRUE(connectBoard());
    RecordingUpgradeWindow &upgrade = recordUpgradeWindow();
    // With polling stopped, the request count stands still until the bootloader's arrival starts
    // the timer again.
    main()->timerInterval.stop();
    int statusRequests = 0;
    // The connection ends with this test's locals.
    QObject listening;
    // Byte 3 is the command code, after the leading zero and the two FF bytes.
    QObject::connect(
        board(), &VirtualDevice::reportWritten, &listening,
        [&](const QByteArray &report) { statusRequests += uint8_t(report[3]) == cmdGetStatus; });
    // The count is copied at the moment the upgrade window is shown, as later ticks could raise it
    // before the test gets to look. -1 would mean that the window never opened.
    int requestsAtShow = -1;
    upgrade.onShow = [&] { requestsAtShow = statusRequests; };

    // The device change takes hold of the bootloader and switches polling on.
    bench->plugBootloader();
    ASSERT_TRUE(waitFor([&] { return linkState().BootLoaderHID != nullptr; }));
    EXPECT_TRUE(main()->timerInterval.isActive());
    // Read after the bootloader is held but before the tick, so a difference of one belongs to
    // that tick.
    const int requestsWhenHeld = statusRequests;

    ASSERT_TRUE(waitFor([&] { return upgrade.showCount == 1; }));
    // The tick that posted the hand-off also sent one status request to the board.
    EXPECT_EQ(requestsAtShow, requestsWhenHeld + 1);
    EXPECT_TRUE(linkState().BootLoaderMode);
    EXPECT_EQ(main()->DareRoZiHID, static_cast<HidDevice *>(board()));
    // The following tick finds the hand-off made and stops polling.
    EXPECT_TRUE(waitFor([&] { return !main()->timerInterval.isActive(); }));
    EXPECT_EQ(upgrade.showCount, 1);
}

} // namespace
