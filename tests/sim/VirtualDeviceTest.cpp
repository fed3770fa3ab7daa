/*
 * Plugs an echoing device into a virtual controller and checks how reports travel in both
 * directions. A write goes through RecordingEvents to the device's WriteFile, the event loop later
 * passes it to handleOutputReport, and the echo returns through the controller into the recorded
 * reports. Delays are given in program milliseconds and shrunk by the process-wide TimeBase scale,
 * while QElapsedTimer measures real ones. Since reading and answering happen in the event loop, a
 * test has to wait before it looks at their results.
 */
#include "RecordingEvents.h"

#include "link/TimeBase.h"
#include "sim/VirtualDevice.h"
#include "sim/VirtualHidController.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Sends back each report it reads, so one write normally yields one reply. The count in handled
// rises even when the reply is held back or dropped, which lets tests tell reading from answering.
class EchoDevice : public VirtualDevice {
  public:
    EchoDevice() : VirtualDevice(0x1234, 0x5678, QStringLiteral("echo")) {}
    void send(const QByteArray &report64) { sendInputReport(report64); }
    int handled = 0;

  protected:
    void handleOutputReport(const QByteArray &report64) override {
        ++handled;
        sendInputReport(report64);
    }
};

// Fills all 64 bytes with n, so a report's place in a sequence can be read from its content.
QByteArray numbered(int n) { return QByteArray(64, char(n)); }

class VirtualDeviceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The scale is set before the controller starts, so 20 program milliseconds last 1 real
        // one from the first event on.
        TimeBase::setScale(0.05);
        controller.plug(&device);
        controller.start();
        // The handler logs the change and then enumerates in the same call, so the device has been
        // offered for check-out once this wait ends.
        ASSERT_TRUE(events.waitForLog(QStringLiteral("change")));
    }
    // The scale is shared by the whole process and would otherwise carry over into the next test.
    void TearDown() override { TimeBase::setScale(1.0); }

    // Must be declared before events, whose constructor and destructor both call the controller;
    // members are destroyed in reverse order, so the controller outlives it.
    VirtualHidController controller;
    RecordingEvents events{controller};
    EchoDevice device;
};

TEST_F(VirtualDeviceTest, DescribesItselfAsA64ByteReportDevice) {
    EXPECT_EQ(device.Attributes().VendorID, 0x1234);
    EXPECT_EQ(device.Attributes().ProductID, 0x5678);
    // One report ID byte in front of the 64 data bytes.
    EXPECT_EQ(device.OutputReportByteLength(), 65);
    EXPECT_EQ(device.path(), QStringLiteral("virtual:echo"));
    EXPECT_EQ(device.reportIntervalMs(), 1);
}

TEST_F(VirtualDeviceTest, KeepsALogOfWrittenReports) {
    QSignalSpy written(&device, &VirtualDevice::reportWritten);
    ASSERT_TRUE(events.write(&device, numbered(4)));
    // The log keeps the report as written, with the zero ID byte that RecordingEvents::write puts
    // first.
    QByteArray expected(1, '\0');
    expected += numbered(4);
    EXPECT_EQ(device.writtenReports(), QList<QByteArray>({expected}));
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(written[0][0].toByteArray(), expected);

    device.clearWrittenReports();
    EXPECT_TRUE(device.writtenReports().isEmpty());
}

TEST_F(VirtualDeviceTest, RefusesAWriteThatIsNotOneWholeReport) {
    // 64 bytes lack the ID byte, and a null buffer is refused even with the right length. Neither
    // attempt may reach the log.
    const QByteArray shortReport(64, '\0');
    EXPECT_FALSE(device.WriteFile(reinterpret_cast<const uint8_t *>(shortReport.constData()), 64));
    EXPECT_FALSE(device.WriteFile(nullptr, 65));
    EXPECT_TRUE(device.writtenReports().isEmpty());
}

// As a hidraw write to a full-speed interrupt endpoint: the write returns once its report
// has had its time on the wire, and the device reads it only afterwards, from the event loop.
TEST_F(VirtualDeviceTest, AWriteReturnsOnceItsReportHasHadItsTimeOnTheWire) {
    device.setReportIntervalMs(400); // 20 ms real at this scale
    QElapsedTimer clock;
    clock.start();
    for (int n = 1; n <= 3; ++n)
        ASSERT_TRUE(events.write(&device, numbered(n)));
    EXPECT_GE(clock.elapsed(), 3 * 20);
    // Nothing has run the event loop since the first write, so the device cannot have read a
    // report yet.
    EXPECT_EQ(device.handled, 0) << "read inside the write";
    ASSERT_TRUE(waitForEvents([&] { return device.handled == 3; }, 20000));
}

TEST_F(VirtualDeviceTest, PacesRepliesOneReportPerInterval) {
    device.setReportIntervalMs(400); // 20 ms real at this scale
    for (int n = 1; n <= 3; ++n)
        ASSERT_TRUE(events.write(&device, numbered(n)));
    ASSERT_TRUE(waitForEvents([&] { return device.handled == 3; }, 20000));
    EXPECT_LT(events.reports.size(), 3) << "the replies leave one per interval, not at once";
    ASSERT_TRUE(events.waitForReports(3));
    EXPECT_EQ(events.reports, QList<QByteArray>({numbered(1), numbered(2), numbered(3)}));
}

TEST_F(VirtualDeviceTest, BusyDeviceNeitherReadsNorAnswersUntilItIsDone) {
    // With no pacing between reports, the busy time is the only thing that can hold them back.
    device.setReportIntervalMs(0);
    device.send(numbered(1));
    device.busyFor(6000); // 300 ms real at this scale
    EXPECT_TRUE(device.isBusy());
    ASSERT_TRUE(events.write(&device, numbered(2)));
    // The condition can't come true, so this runs the event loop for its full bound: 400 program
    // milliseconds, 20 real ones, well inside the 300 of the busy time.
    waitForEvents([] { return false; }, 400);
    EXPECT_TRUE(device.isBusy());
    EXPECT_EQ(device.handled, 0);
    EXPECT_TRUE(events.reports.isEmpty());

    ASSERT_TRUE(events.waitForReports(2, 40000));
    EXPECT_FALSE(device.isBusy());
    // The report queued before the busy time leaves ahead of the echo of the one written during
    // it.
    EXPECT_EQ(events.reports, QList<QByteArray>({numbered(1), numbered(2)}));
}

TEST_F(VirtualDeviceTest, SilentDeviceReadsButNeverAnswers) {
    device.setReportIntervalMs(0);
    device.setSilent(true);
    ASSERT_TRUE(events.write(&device, numbered(1)));
    ASSERT_TRUE(waitForEvents([&] { return device.handled == 1; }, 20000));
    // Gives a wrongly sent reply one more chance to arrive. The zero count below then shows that
    // the reply was dropped and not merely queued.
    QCoreApplication::processEvents();
    EXPECT_EQ(device.pendingInputReports(), 0);
    EXPECT_TRUE(events.reports.isEmpty());
}

TEST_F(VirtualDeviceTest, UnplugFaultCountsWrittenAndSentReports) {
    device.setReportIntervalMs(0);
    device.setUnplugAfterReports(3);
    // Removes the entries from SetUp; the old change entry would end the later wait at once.
    events.log.clear();
    ASSERT_TRUE(events.write(&device, numbered(1))); // 1 written, 2 its echo
    ASSERT_TRUE(events.waitForReports(1));
    EXPECT_TRUE(device.isOnBus());
    ASSERT_TRUE(events.write(&device, numbered(2))); // 3: the device leaves
    EXPECT_FALSE(device.isOnBus());
    ASSERT_TRUE(events.waitForLog(QStringLiteral("change")));
    EXPECT_EQ(events.log, QStringList({"data echo", "unplug echo", "change"}));
    EXPECT_EQ(events.reports.size(), 1);
    // The second report counted as written and took the device off the bus, so it was never read
    // or echoed.
    EXPECT_EQ(device.handled, 1);
}

TEST_F(VirtualDeviceTest, GarbageFloodIsRepeatableAndPadsItsLastReport) {
    device.setReportIntervalMs(0);
    device.floodGarbage(150, 7);
    ASSERT_TRUE(events.waitForReports(3));
    // Repeats the device's draws from the same seed, one bounded(256) per byte, so the order and
    // number of draws are part of what is tested. 150 bytes need three reports, 192 bytes, which
    // leaves 42 zeros at the end.
    QRandomGenerator random(7);
    QByteArray expected;
    for (int i = 0; i < 150; ++i)
        expected.append(char(random.bounded(256)));
    expected.append(192 - 150, '\0');
    EXPECT_EQ(events.stream, expected);
}

} // namespace
