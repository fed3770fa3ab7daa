// The main window's side of the firmware hand-off: F11, the bootloader's arrival and the
// 64-byte packets cut from the receive queue.

#include "MainHarness.h"

#include "link/BoardCommands.h"
#include "sim/VirtualBoard.h"
#include "sim/VirtualBootloader.h"

#include <QTest>

using namespace main_test;

namespace {

const QString Confirmation =
    QStringLiteral("This will place the Corvane in the Firmware Update mode");

// Bytes first, first + 1, ... (mod 256).
QByteArray counting(int count, int first = 0) {
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += char((first + i) & 0xFF);
    return bytes;
}

// Each test begins with an INI for the board already written, because the program is started
// later, in the test itself.
class BootloaderHandOffTest : public MainWindowTest {
  protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        writeIni(boardIni());
    }

    // The bootloader attached and handed off to the recording window.
    RecordingUpgradeWindow &inBootloaderMode() {
        // The recording window has to be in place before the bootloader is plugged in, since its
        // arrival is what opens the upgrade window. The reference is returned only after the wait
        // for that one showing.
        startProgram(false);
        RecordingUpgradeWindow &upgrade = recordUpgradeWindow();
        bench->plugBootloader();
        EXPECT_TRUE(waitFor([&] { return upgrade.showCount == 1; }));
        return upgrade;
    }

    // One input report of the bootloader as the controller hands it over.
    void report(const QByteArray &bytes) {
        // Calls the main window's handler directly instead of sending through the simulated
        // device, so a test can choose lengths such as 63 or 128 bytes. The short run afterwards
        // lets pending work finish before the test looks at the packets.
        main()->JvHidCtrlDeviceData(bench->bootloader(), 0,
                                    reinterpret_cast<const uint8_t *>(bytes.constData()),
                                    uint16_t(bytes.size()));
        runFor(50);
    }
};

TEST_F(BootloaderHandOffTest, CancelInTheConfirmationSendsNothing) {
    startProgram(true);
    ASSERT_TRUE(connectBoard());
    // With the timer stopped and 300 ms for anything still under way, the report and line counts
    // taken next are stable. Otherwise routine traffic could pass for a reaction to F11.
    main()->timerInterval.stop();
    runFor(300);
    board()->clearWrittenReports();
    const int lines = int(console().size());

    prompts.okCancelAnswer = false;
    // Only the release of the key is sent, and that alone is enough to bring up the question.
    QTest::keyRelease(main(), Qt::Key_F11);
    runFor(300);
    EXPECT_EQ(prompts.texts(QStringLiteral("confirmOkCancel")), QStringList{Confirmation});
    EXPECT_TRUE(boardReports().isEmpty());
    EXPECT_EQ(console().size(), lines);
}

TEST_F(BootloaderHandOffTest, OkWithoutABoardSendsAndShowsNothing) {
    startProgram(false);
    runFor(100);
    QTest::keyRelease(main(), Qt::Key_F11);
    runFor(300);
    // The question is asked even with no board attached; only the step after OK finds nothing to
    // send to.
    EXPECT_EQ(prompts.asked.size(), 1u);
    EXPECT_TRUE(console().isEmpty());
    EXPECT_EQ(linkState().CurrentHID, nullptr);
}

TEST_F(BootloaderHandOffTest, OkSendsTheBoardIntoItsBootloaderAndTheUpgradeWindowOpens) {
    startProgram(true);
    ASSERT_TRUE(connectBoard());
    RecordingUpgradeWindow &upgrade = recordUpgradeWindow();
    board()->clearWrittenReports();

    QTest::keyRelease(main(), Qt::Key_F11);
    // value(0) yields an empty array when nothing was sent, so the test fails cleanly instead of
    // reading out of range.
    EXPECT_EQ(boardReports().value(0), reportBytes({0x00, 0xFF, 0xFF, 0xEC, 0x01, 0x00, 0xFE}));
    ASSERT_TRUE(waitFor([&] { return upgrade.showCount == 1; }));
    EXPECT_TRUE(console().contains(QStringLiteral("Riva VuRA Ruvuzor plugged in")));
    EXPECT_TRUE(console().contains(QStringLiteral("Bootloader plugged in")));
    EXPECT_EQ(console().last(), QStringLiteral("Bootloader Started"));
    EXPECT_EQ(main()->DareRoZiHID, nullptr);
}

TEST_F(BootloaderHandOffTest, SixtyThreeBytesWaitForTheNextReport) {
    RecordingUpgradeWindow &upgrade = inBootloaderMode();
    // 127 bytes arrive as 63 and 64. The first part is one byte short of a packet and stays
    // queued; the second brings the queue to 127, of which 64 leave as a packet and 63 remain.
    const QByteArray bytes = counting(127);
    report(bytes.left(63));
    EXPECT_TRUE(upgrade.packets.isEmpty());
    EXPECT_EQ(linkState().rx.RxQueueCount(), 63);

    report(bytes.mid(63));
    ASSERT_EQ(upgrade.packets.size(), 1);
    EXPECT_EQ(upgrade.packets[0], bytes.left(64));
    EXPECT_EQ(linkState().rx.RxQueueCount(), 63);
}

TEST_F(BootloaderHandOffTest, OneMessageDeliversEveryWholePacketInOrder) {
    RecordingUpgradeWindow &upgrade = inBootloaderMode();
    // Consecutive values starting at 7 make a lost, repeated or swapped byte visible in the
    // comparison.
    const QByteArray bytes = counting(128, 7);
    report(bytes);
    EXPECT_EQ(upgrade.packets, (QList<QByteArray>{bytes.left(64), bytes.mid(64)}));
    EXPECT_EQ(linkState().rx.RxQueueCount(), 0);
}

TEST_F(BootloaderHandOffTest, APacketAcrossTheEndOfTheRingArrivesWhole) {
    RecordingUpgradeWindow &upgrade = inBootloaderMode();
    // Fifteen packets bring both ends of the ring to position 960 of 0..1024.
    for (int i = 0; i < 15; ++i)
        report(counting(64, i));
    ASSERT_EQ(linkState().rx.RxHeadPtr, 960);
    upgrade.packets.clear();

    const QByteArray bytes = counting(128, 100);
    report(bytes);
    // The second packet runs from position 1024 over the end to 62.
    EXPECT_EQ(upgrade.packets, (QList<QByteArray>{bytes.left(64), bytes.mid(64)}));
    // The ring has 1025 positions, so the head moves from 960 to (960 + 128) mod 1025 = 63.
    EXPECT_EQ(linkState().rx.RxHeadPtr, 63);
}

TEST_F(BootloaderHandOffTest, BytesQueuedBeforeBootloaderModeStartTheFirstPacket) {
    startProgram(false);
    RecordingUpgradeWindow &upgrade = recordUpgradeWindow();
    runFor(100);
    // Left over from board mode: the start of a reply that never finished.
    const QByteArray leftover = QByteArray::fromHex("FFFF4210");
    // Queued before the bootloader arrives, because entering bootloader mode must not empty the
    // queue. These 4 bytes and the 60 reported later make exactly one packet of 64.
    linkState().rx.PutRxBytes(reinterpret_cast<const uint8_t *>(leftover.constData()),
                              int(leftover.size()));
    bench->plugBootloader();
    ASSERT_TRUE(waitFor([&] { return upgrade.showCount == 1; }));

    const QByteArray bytes = counting(60, 1);
    report(bytes);
    EXPECT_EQ(upgrade.packets, QList<QByteArray>{leftover + bytes});
}

TEST_F(BootloaderHandOffTest, AfterTheWindowIsClosedReportsStillGoToThePacketPath) {
    RecordingUpgradeWindow &upgrade = inBootloaderMode();
    // The window has returned (the user closed it); the bootloader is still there.
    report(counting(64));
    EXPECT_EQ(upgrade.packets.size(), 1);
    EXPECT_TRUE(linkState().BootLoaderMode);

    // Unplugging is what ends bootloader mode, not the closing of the window, and it closes the
    // upgrade window exactly once.
    bench->unplugBootloader();
    ASSERT_TRUE(waitFor([&] { return !linkState().BootLoaderMode; }));
    EXPECT_EQ(upgrade.closeCount, 1);
}

} // namespace
