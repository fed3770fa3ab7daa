// A device the program does not know comes and goes beside the board: every such change
// makes the program check in what it holds and check it out again, and the held board must
// lose none of its reports through that. Runs inside the test virtual machine only.
#include "GuestBench.h"
#include "shared/DeviceControl.h"
#include "shared/StrangerDevice.h"

#include "link/EventWait.h"
#include "link/HidApiController.h"
#include "link/SerialProcesses.h"

#include <algorithm>
#include <array>
#include <gtest/gtest.h>

namespace {

constexpr int DeviceBoundMs = 30000;
constexpr DeviceKey StrangerKey{StrangerDevice::VendorId, StrangerDevice::ProductId};
// Stranger arrivals and unplugs to see while the board streams.
constexpr int StrangerVisits = 3;
// Milliseconds between two moves of the stranger's cable: a stranger that stays too briefly
// is never seen by the emulated machine's slow scans.
constexpr int StrangerMoveMs = 500;

// The sequence number of a report of the device program's stream, or -1 for anything else
// (the board prints text lines now and then).
int sequenceOf(const QByteArray &report) {
    if (report.size() != 64 ||
        !std::all_of(report.begin() + 4, report.end(), [](char c) { return c == char(0xA5); }))
        return -1;
    return (uint8_t(report[0]) << 24) | (uint8_t(report[1]) << 16) | (uint8_t(report[2]) << 8) |
           uint8_t(report[3]);
}

class StrangerRoad : public ::testing::Test {
  protected:
    void SetUp() override {
        resetLinkState();
        controller.setEvents(&events);
    }

    void TearDown() override {
        deviceCommand(QStringLiteral("churn stranger 0"));
        deviceCommand(QStringLiteral("stop board"));
        deviceCommand(QStringLiteral("unplug board"));
        waitForEvents([&] { return events.held(BoardKey) == nullptr; }, DeviceBoundMs);
    }

    HidApiController controller;
    GuestEvents events{controller};
};

TEST_F(StrangerRoad, AnUnrelatedDeviceComingAndGoingCostsTheHeldBoardNoReport) {
    controller.start();
    deviceCommand(QStringLiteral("plug board"));
    ASSERT_TRUE(waitForEvents([&] { return events.held(BoardKey) != nullptr; }, DeviceBoundMs));
    HidDevice *const board = events.held(BoardKey);

    const int arrivalsBefore = events.count(DeviceEvent::Arrival, StrangerKey);
    const int unplugsBefore = events.count(DeviceEvent::Unplug, StrangerKey);
    const auto visits = [&] {
        return std::min(events.count(DeviceEvent::Arrival, StrangerKey) - arrivalsBefore,
                        events.count(DeviceEvent::Unplug, StrangerKey) - unplugsBefore);
    };

    // The stream as in the order test: at most 16 reports ahead of the acknowledged count.
    deviceCommand(QStringLiteral("stream board 1000000 16"));
    deviceCommand(QStringLiteral("churn stranger %1").arg(StrangerMoveMs));
    const std::vector<InputReport> &reports = events.reports[BoardKey];
    size_t looked = 0;
    int received = 0;
    int acknowledged = 0;
    int misplaced = -1;
    const auto takeReports = [&] {
        for (; looked < reports.size() && misplaced < 0; ++looked) {
            const int sequence = sequenceOf(reports[looked].data);
            if (sequence < 0)
                continue;
            if (sequence != received)
                misplaced = sequence;
            else
                ++received;
        }
        if (received < acknowledged + 8 || !events.held(BoardKey))
            return;
        acknowledged = received;
        std::array<uint8_t, 65> ack{0, 'A', 'C', 'K', ':'};
        for (int i = 0; i < 4; ++i)
            ack[size_t(5 + i)] = uint8_t(uint32_t(acknowledged) >> (24 - 8 * i));
        EXPECT_TRUE(events.held(BoardKey)->WriteFile(ack.data(), int(ack.size())));
    };
    const bool done = waitForEvents(
        [&] {
            takeReports();
            return misplaced >= 0 || (visits() >= StrangerVisits && received >= 300);
        },
        DeviceBoundMs);
    deviceCommand(QStringLiteral("churn stranger 0"));
    qInfo("stream with the stranger moving: %d reports in order, %d stranger visits", received,
          visits());

    EXPECT_EQ(misplaced, -1) << "report " << misplaced << " came where " << received
                             << " was due: the reports between were lost";
    // A lost report stalls the stream: the acknowledged count falls behind what was sent.
    ASSERT_TRUE(done) << received << " reports in order, " << visits()
                      << " stranger visits: reports were lost or the stranger was not seen";
    EXPECT_EQ(events.held(BoardKey), board) << "the board is held as the same device";
    EXPECT_EQ(events.count(DeviceEvent::Unplug, BoardKey), 0);
}

} // namespace
