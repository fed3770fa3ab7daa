/*
 * Checks how the virtual controller announces devices, hands them out and delivers their reports.
 * Plugging and unplugging act on the bus at once, but the program hears of them later through the
 * event loop, as arrival or unplug entries followed by one change. On a change the recorder checks
 * in what it holds and checks out what is present, and reports are delivered only to a device that
 * is checked out. The tests clear the recorder's log between steps so that it can be compared
 * exactly.
 */
#include "RecordingEvents.h"

#include "link/TimeBase.h"
#include "sim/VirtualDevice.h"
#include "sim/VirtualHidController.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Answers each report with the same bytes.
class EchoDevice : public VirtualDevice {
  public:
    EchoDevice(const QString &name, uint16_t product = 0x0001)
        : VirtualDevice(0x1234, product, name) {
        // With no interval between reports, a test has to wait only for the event loop.
        setReportIntervalMs(0);
    }
    void send(const QByteArray &report64) { sendInputReport(report64); }
    int handled = 0;

  protected:
    void handleOutputReport(const QByteArray &report64) override {
        ++handled;
        sendInputReport(report64);
    }
};

QByteArray numbered(int n) { return QByteArray(64, char(n)); }

// Lets every posted event and zero-time timer run.
void settle() {
    // One event can post another, so a single pass may not be enough. The fixed number of passes
    // keeps the call from blocking when nothing is pending.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Nothing is plugged in or started here, because the order of plug() and start() is part of what
// the tests check.
class VirtualHidControllerTest : public ::testing::Test {
  protected:
    VirtualHidController controller;
    RecordingEvents events{controller};
    EchoDevice first{QStringLiteral("first"), 1};
    EchoDevice second{QStringLiteral("second"), 2};
};

TEST_F(VirtualHidControllerTest, StartUpScanReportsEveryPluggedDeviceThenOneChange) {
    controller.plug(&first);
    controller.plug(&second);
    settle();
    EXPECT_TRUE(events.log.isEmpty()) << "no events before the start-up scan";

    controller.start();
    // start() only schedules the scan, so a caller can finish its own work before the first event
    // arrives.
    EXPECT_TRUE(events.log.isEmpty()) << "the scan is reported through the event loop";
    ASSERT_TRUE(events.waitForLog(QStringLiteral("change")));
    EXPECT_EQ(events.log, QStringList({"arrival first", "arrival second", "change"}));
    EXPECT_EQ(events.enumerated, QStringList({"first", "second"}));
    EXPECT_TRUE(controller.isCheckedOut(&first));
    EXPECT_TRUE(controller.isCheckedOut(&second));
}

TEST_F(VirtualHidControllerTest, PlugAndUnplugAreEachFollowedByOneDeviceChange) {
    controller.plug(&first);
    controller.start();
    ASSERT_TRUE(events.waitForLog(QStringLiteral("change")));
    events.log.clear();

    controller.plug(&second);
    EXPECT_TRUE(second.isOnBus());
    EXPECT_TRUE(events.log.isEmpty());
    ASSERT_TRUE(events.waitForLog(QStringLiteral("change")));
    EXPECT_EQ(events.log, QStringList({"arrival second", "change"}));
    events.log.clear();

    controller.unplug(&first);
    // Off the bus at once, before the program hears of it.
    EXPECT_FALSE(first.isOnBus());
    // A write fails as soon as the device is off the bus, even though the unplug event has not
    // been delivered yet, and it leaves no trace in the device's log.
    EXPECT_FALSE(events.write(&first, numbered(1)));
    EXPECT_TRUE(first.writtenReports().isEmpty());
    ASSERT_TRUE(events.waitForLog(QStringLiteral("change")));
    EXPECT_EQ(events.log, QStringList({"unplug first", "change"}));
    EXPECT_EQ(controller.presentDevices(), QList<VirtualDevice *>({&second}));
    EXPECT_FALSE(controller.isCheckedOut(&first));
}

TEST_F(VirtualHidControllerTest, EnumerateStopsWhenTheCallbackSaysSo) {
    controller.plug(&first);
    controller.plug(&second);
    events.enumerateLimit = 1;
    events.checkOutOnChange = false;
    // Called directly and without start(): enumeration runs inside the call, so the result can be
    // checked on the next line.
    controller.Enumerate();
    EXPECT_EQ(events.enumerated, QStringList({"first"}));
}

TEST_F(VirtualHidControllerTest, CheckOutAndCheckIn) {
    controller.plug(&first);
    // A non-null value that is not a device and is not used as one. It shows that a failed
    // CheckOutByIndex sets the pointer to null instead of leaving it alone.
    HidDevice *device = reinterpret_cast<HidDevice *>(&events);
    EXPECT_FALSE(controller.CheckOutByIndex(device, 1));
    EXPECT_EQ(device, nullptr);
    EXPECT_FALSE(controller.CheckOutByIndex(device, -1));

    ASSERT_TRUE(controller.CheckOutByIndex(device, 0));
    EXPECT_EQ(device, static_cast<HidDevice *>(&first));
    HidDevice *again = nullptr;
    EXPECT_FALSE(controller.CheckOutByIndex(again, 0)) << "a held device is not handed out twice";
    EXPECT_EQ(again, nullptr);

    // CheckIn takes the pointer by reference and clears it, so the caller is not left with a
    // device it no longer holds. After that the same index can be checked out again.
    controller.CheckIn(device);
    EXPECT_EQ(device, nullptr);
    EXPECT_FALSE(controller.isCheckedOut(&first));
    EXPECT_TRUE(controller.CheckOutByIndex(again, 0));
}

TEST_F(VirtualHidControllerTest, ReportsArriveInOrderOnlyWhileCheckedOut) {
    controller.plug(&first);
    controller.start();
    ASSERT_TRUE(events.waitForLog(QStringLiteral("change")));

    for (int n = 1; n <= 5; ++n)
        first.send(numbered(n));
    ASSERT_TRUE(events.waitForReports(5));
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(events.reports[n - 1], numbered(n));
    // The report ID is passed on its own and is 0 for all five; the data is the 64 bytes without
    // it.
    EXPECT_EQ(events.reportIds, QList<uint8_t>(5, 0));

    // Reports on their way when the device is checked in are dropped.
    first.send(numbered(6));
    // Taken out of the recorder's list as well, so that the list does not go on naming a device
    // that was checked in behind its back.
    HidDevice *held = events.held.takeFirst();
    controller.CheckIn(held);
    first.send(numbered(7));
    // The queue empties even though nobody receives the reports: they are dropped, not kept for
    // the next check-out.
    EXPECT_TRUE(waitForEvents([&] { return first.pendingInputReports() == 0; }, 50000));
    settle();
    EXPECT_EQ(events.reports.size(), 5);
}

TEST_F(VirtualHidControllerTest, ReplyNeverArrivesFromInsideWriteFile) {
    controller.plug(&first);
    controller.start();
    ASSERT_TRUE(events.waitForLog(QStringLiteral("change")));

    // The recorder notes in dataInsideWrite whether a report came in while WriteFile was still
    // running. A program that sends a command and then gets ready for the reply depends on this
    // never happening.
    ASSERT_TRUE(events.write(&first, numbered(9)));
    EXPECT_EQ(first.handled, 0) << "the device reads the report later";
    EXPECT_TRUE(events.reports.isEmpty());
    ASSERT_TRUE(events.waitForReports(1));
    EXPECT_FALSE(events.dataInsideWrite);
    EXPECT_EQ(events.reports[0], numbered(9));
}

TEST_F(VirtualHidControllerTest, UnpluggedDeviceLosesWhatItHadQueued) {
    controller.plug(&first);
    controller.start();
    ASSERT_TRUE(events.waitForLog(QStringLiteral("change")));

    ASSERT_TRUE(events.write(&first, numbered(1)));
    // Now one report waits in each direction, one to be read by the device and one to be delivered
    // to the program. The unplug must discard both.
    first.send(numbered(2));
    controller.unplug(&first);
    settle();
    EXPECT_EQ(first.handled, 0) << "a report written before the unplug is never read";
    EXPECT_TRUE(events.reports.isEmpty());

    // Back on the bus the device starts afresh.
    controller.plug(&first);
    ASSERT_TRUE(waitForEvents([&] { return controller.isCheckedOut(&first); }, 50000));
    ASSERT_TRUE(events.write(&first, numbered(3)));
    ASSERT_TRUE(events.waitForReports(1));
    // Only the third report comes back, so neither of the first two survived in a queue.
    EXPECT_EQ(events.reports, QList<QByteArray>({numbered(3)}));
}

// A device change checks in what the program holds and checks out what is present; a device
// that stays on the bus keeps its check-out, and its reports of that moment arrive in order.
TEST_F(VirtualHidControllerTest, AHeldDeviceCheckedInAndOutWithinOneChangeLosesNoReport) {
    controller.plug(&first);
    controller.start();
    ASSERT_TRUE(events.waitForLog(QStringLiteral("change")));

    events.whileCheckedIn = [&] {
        first.send(numbered(1));
        first.send(numbered(2));
        // Runs the event loop while the device is checked in, which gives the two reports every
        // chance to be delivered or dropped too early.
        settle();
    };
    // Plugging in an unrelated device is what causes the second change; the first one came from
    // the start-up scan, hence the count of 2 below.
    EchoDevice stranger{QStringLiteral("stranger"), 3};
    controller.plug(&stranger);
    ASSERT_TRUE(
        waitForEvents([&] { return events.log.count(QStringLiteral("change")) == 2; }, 20000));
    EXPECT_TRUE(controller.isCheckedOut(&first));
    first.send(numbered(3));
    ASSERT_TRUE(events.waitForReports(3, 2000)) << events.reports.size() << " reports arrived";
    // The third report was sent after the change, so the order also shows that the held-back
    // reports go out before newer ones.
    EXPECT_EQ(events.reports, QList<QByteArray>({numbered(1), numbered(2), numbered(3)}));
}

TEST_F(VirtualHidControllerTest, ADeviceNotCheckedOutAgainWithinTheChangeIsCheckedInAtItsEnd) {
    controller.plug(&first);
    controller.plug(&second);
    controller.start();
    ASSERT_TRUE(events.waitForLog(QStringLiteral("change")));
    ASSERT_TRUE(controller.isCheckedOut(&second));

    // The enumeration stops after the first device: the second stays checked in.
    events.whileCheckedIn = [&] {
        second.send(numbered(7));
        settle();
        // Set only now, because the start-up scan had to enumerate both devices for the second to
        // be checked out at all.
        events.enumerateLimit = 1;
    };
    EchoDevice stranger{QStringLiteral("stranger"), 3};
    controller.plug(&stranger);
    ASSERT_TRUE(
        waitForEvents([&] { return events.log.count(QStringLiteral("change")) == 2; }, 20000));
    EXPECT_TRUE(controller.isCheckedOut(&first));
    EXPECT_FALSE(controller.isCheckedOut(&second));
    second.send(numbered(8));
    EXPECT_TRUE(waitForEvents([&] { return second.pendingInputReports() == 0; }, 50000));
    settle();
    // Covers both reports: 7, sent during the change and held until its end, and 8, sent when the
    // device was plainly checked in.
    EXPECT_TRUE(events.reports.isEmpty()) << "a checked-in device's reports are dropped";
}

} // namespace
