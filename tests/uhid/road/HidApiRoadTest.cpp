// The hidapi + udev controller against the board and its bootloader as kernel uhid devices.
// Runs inside the test virtual machine only (tests/uhid/run-guest.sh), as an ordinary user
// whose hidraw access comes from a udev rule, as on a desktop.
#include "GuestBench.h"
#include "shared/DeviceControl.h"

#include "link/BoardCommands.h"
#include "link/EventWait.h"
#include "link/HidApiController.h"
#include "link/SerialProcesses.h"
#include "sim/VirtualBoardConfig.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <array>
#include <gtest/gtest.h>

namespace {

// Generous: the machine is emulated instruction by instruction, on a host that may be busy.
constexpr int DeviceBoundMs = 30000;
// A board answers within milliseconds; this only bounds a reply that never comes.
constexpr int ReplyBoundMs = 5000;

// The device program runs the virtual bench's board as it comes.
const VirtualBoardConfig Board;
// Where the device program plugs its board and bootloader in (they have no USB parent).
const QString UhidPhys = QStringLiteral("lumarek-uhid");

QByteArray boardPacket(uint8_t code, const QByteArray &payload) {
    QByteArray packet("\xFF\xFF", 2);
    packet += char(code);
    packet += char(payload.size());
    packet += payload;
    packet += char(0xFE);
    return packet.leftJustified(64, '\0');
}

QByteArray boardTypeReply() {
    return boardPacket(cmdGetBoardType,
                       QByteArray(1, char(Board.boardTypeLeadByte)) + Board.name.toLatin1());
}

// A report of the device program's stream: a sequence number, then filler. The board prints
// text lines now and then, which are not.
bool isNumbered(const QByteArray &report) {
    return report.size() == 64 &&
           std::all_of(report.begin() + 4, report.end(), [](char c) { return c == char(0xA5); });
}

// Files this process holds open on the node.
int openFilesOn(const QString &node) {
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QFileInfo &fd : fds.entryInfoList(QDir::System | QDir::NoDotAndDotDot))
        count += fd.symLinkTarget() == node;
    return count;
}

class HidApiRoad : public ::testing::Test {
  protected:
    void SetUp() override {
        resetLinkState();
        controller.setEvents(&events);
    }

    void TearDown() override {
        EXPECT_FALSE(events.offMainThread) << "an event reached the program off the main thread";
    }

    void startWithBoard() {
        controller.start();
        if (!events.held(BoardKey))
            deviceCommand(QStringLiteral("plug board"));
        ASSERT_TRUE(waitForEvents([&] { return events.held(BoardKey) != nullptr; }, DeviceBoundMs))
            << "the board was not checked out";
    }

    // Sends one board command and waits for the first reply report with that code.
    QByteArray ask(uint8_t command) {
        std::vector<InputReport> &board = events.reports[BoardKey];
        const size_t seen = board.size();
        EXPECT_TRUE(sendBoardCommand(events.held(BoardKey), command, {0x00}));
        QByteArray reply;
        waitForEvents(
            [&] {
                for (size_t i = seen; i < board.size() && reply.isEmpty(); ++i) {
                    if (board[i].data.startsWith(QByteArray("\xFF\xFF", 2)) &&
                        uint8_t(board[i].data[2]) == command)
                        reply = board[i].data;
                }
                return !reply.isEmpty();
            },
            ReplyBoundMs);
        return reply;
    }

    void leaveBoardUnplugged() {
        deviceCommand(QStringLiteral("unplug board"));
        waitForEvents([&] { return events.count(DeviceEvent::Unplug, BoardKey) > 0; },
                      DeviceBoundMs);
    }

    HidApiController controller;
    GuestEvents events{controller};
};

TEST_F(HidApiRoad, ALockedNodeIsReportedInClearWordsAtStartUp) {
    const QString node = QString::fromLocal8Bit(qgetenv("LUMAREK_UHID_LOCKED_NODE"));
    ASSERT_FALSE(node.isEmpty());
    controller.start();
    ASSERT_TRUE(
        waitForEvents([&] { return events.count(DeviceEvent::OpenFailed) > 0; }, DeviceBoundMs));
    EXPECT_EQ(events.count(DeviceEvent::Arrival, LockedBoardKey), 1);
    EXPECT_EQ(events.count(DeviceEvent::Change), 1);
    EXPECT_TRUE(events.happenedInOrder({{DeviceEvent::Arrival, LockedBoardKey},
                                        {DeviceEvent::Change, {}},
                                        {DeviceEvent::OpenFailed, LockedBoardKey}}));
    const auto failure =
        std::find_if(events.events.begin(), events.events.end(),
                     [](const auto &e) { return e.kind == DeviceEvent::OpenFailed; });
    EXPECT_EQ(failure->text,
              QStringLiteral("Permission denied opening %1 (vendor 1209, product 7A32). Install "
                             "the udev rule 60-lumarek.rules (see README) and plug the board in "
                             "again.")
                  .arg(node));
    EXPECT_EQ(events.held(LockedBoardKey), nullptr);
}

TEST_F(HidApiRoad, ABoardPluggedInLaterIsOpenedOnceUdevHasSetItUpAndAnswers) {
    controller.start();
    ASSERT_TRUE(
        waitForEvents([&] { return events.count(DeviceEvent::Change) > 0; }, DeviceBoundMs));
    ASSERT_EQ(events.count(DeviceEvent::Arrival, BoardKey), 0) << "the board is already there";

    deviceCommand(QStringLiteral("plug board"));
    ASSERT_TRUE(waitForEvents([&] { return events.held(BoardKey) != nullptr; }, DeviceBoundMs));
    EXPECT_EQ(events.count(DeviceEvent::Arrival, BoardKey), 1);
    EXPECT_EQ(events.count(DeviceEvent::OpenFailed, BoardKey), 0)
        << "opened before udev had granted access";
    // One handle for the reader thread, one for the main thread's writes: hidapi allows no
    // two threads on one handle.
    EXPECT_EQ(openFilesOn(events.held(BoardKey)->path()), 2);

    const auto pair = [](uint8_t first, uint8_t second) {
        return QByteArray(1, char(first)) + char(second);
    };
    EXPECT_EQ(ask(cmdGetBoardType), boardTypeReply());
    EXPECT_EQ(ask(cmdGetSerialNumber), boardPacket(cmdGetSerialNumber, Board.serial.toLatin1()));
    EXPECT_EQ(ask(cmdGetFirmwareVer),
              boardPacket(cmdGetFirmwareVer, pair(Board.firmwareMajor, Board.firmwareMinor)));
    EXPECT_EQ(ask(cmdGetAPILevel), boardPacket(cmdGetAPILevel, pair(Board.apiLevel, 0)));
    // Both chargers shut down.
    EXPECT_EQ(ask(cmdGetStatus), boardPacket(cmdGetStatus, QByteArray("\x77")));
    for (const InputReport &report : events.reports[BoardKey]) {
        EXPECT_EQ(report.reportId, 0);
        EXPECT_EQ(report.data.size(), 64) << "input reports come without an ID byte";
    }
    leaveBoardUnplugged();
}

TEST_F(HidApiRoad, ReportsReachTheMainThreadInTheOrderTheBoardSentThem) {
    startWithBoard();
    constexpr int Count = 300;
    // The board stays at most 16 reports ahead of what this side acknowledged, so a busy
    // host cannot overflow the kernel's queue; the acknowledgements are writes made while
    // the reader thread reads.
    deviceCommand(QStringLiteral("stream board %1 16").arg(Count));
    const std::vector<InputReport> &board = events.reports[BoardKey];
    std::vector<QByteArray> numbered;
    size_t looked = 0;
    uint32_t acknowledged = 0;
    const auto acknowledge = [&] {
        for (; looked < board.size(); ++looked) {
            if (isNumbered(board[looked].data))
                numbered.push_back(board[looked].data);
        }
        if (numbered.size() < acknowledged + 8)
            return;
        acknowledged = uint32_t(numbered.size());
        std::array<uint8_t, 65> report{0, 'A', 'C', 'K', ':'};
        for (int i = 0; i < 4; ++i)
            report[size_t(5 + i)] = uint8_t(acknowledged >> (24 - 8 * i));
        EXPECT_TRUE(events.held(BoardKey)->WriteFile(report.data(), int(report.size())));
    };
    ASSERT_TRUE(waitForEvents(
        [&] {
            acknowledge();
            return numbered.size() >= size_t(Count);
        },
        DeviceBoundMs))
        << numbered.size() << " numbered reports arrived";
    for (int i = 0; i < Count; ++i) {
        const QByteArray &data = numbered[size_t(i)];
        const int sequence = (uint8_t(data[0]) << 24) | (uint8_t(data[1]) << 16) |
                             (uint8_t(data[2]) << 8) | uint8_t(data[3]);
        ASSERT_EQ(sequence, i) << "report " << i << " out of order or lost";
    }
    leaveBoardUnplugged();
}

TEST_F(HidApiRoad, CheckInWhileReportsFlowReturnsAtOnceAndStopsDelivery) {
    startWithBoard();
    deviceCommand(QStringLiteral("stream board 3000"));
    std::vector<InputReport> &board = events.reports[BoardKey];
    ASSERT_TRUE(waitForEvents([&] { return board.size() >= 50; }, DeviceBoundMs));

    HidDevice *device = events.held(BoardKey);
    QElapsedTimer checkIn;
    checkIn.start();
    controller.CheckIn(device);
    const qint64 checkInMs = checkIn.elapsed();
    qInfo("CheckIn with reports flowing took %lld ms", checkInMs);
    EXPECT_EQ(device, nullptr);
    EXPECT_LT(checkInMs, 1000) << "CheckIn waited for something";

    // Reports read before the check-in but not yet handed over are dropped.
    const size_t atCheckIn = board.size();
    waitForEvents([] { return false; }, 300);
    EXPECT_EQ(board.size(), atCheckIn);

    // Checked out again, the board answers.
    deviceCommand(QStringLiteral("stop board"));
    controller.Enumerate();
    ASSERT_NE(events.held(BoardKey), nullptr);
    EXPECT_EQ(ask(cmdGetBoardType), boardTypeReply());
    leaveBoardUnplugged();
}

TEST_F(HidApiRoad, UnplugWhilePolledLeavesTheDeviceValidDuringItsEvent) {
    startWithBoard();
    QTimer poll;
    int polls = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (HidDevice *board = events.held(BoardKey)) {
            sendBoardCommand(board, cmdGetStatus, {0x00});
            ++polls;
        }
    });
    poll.start(20);
    ASSERT_TRUE(waitForEvents([&] { return events.reports[BoardKey].size() >= 5; }, DeviceBoundMs));

    deviceCommand(QStringLiteral("unplug board"));
    ASSERT_TRUE(waitForEvents([&] { return events.count(DeviceEvent::Unplug, BoardKey) > 0; },
                              DeviceBoundMs));
    EXPECT_EQ(events.held(BoardKey), nullptr);
    // The unplug event could read the device's attributes and path.
    const auto unplug = std::find_if(events.events.begin(), events.events.end(),
                                     [](const auto &e) { return e.kind == DeviceEvent::Unplug; });
    EXPECT_TRUE(unplug->text.startsWith(QStringLiteral("/dev/hidraw")));
    EXPECT_TRUE(
        events.happenedInOrder({{DeviceEvent::Unplug, BoardKey}, {DeviceEvent::Change, {}}}));

    const size_t afterUnplug = events.reports[BoardKey].size();
    const int pollsAfterUnplug = polls;
    waitForEvents([] { return false; }, 300);
    EXPECT_EQ(events.reports[BoardKey].size(), afterUnplug);
    EXPECT_EQ(polls, pollsAfterUnplug) << "the poll still found a board";
    EXPECT_LE(events.count(DeviceEvent::DataError, BoardKey), 1);
}

TEST_F(HidApiRoad, TheBoardHandsOverToItsBootloaderAndComesBackAfterTheReset) {
    startWithBoard();
    // The port is what follows one board through its bootloader: both read it from the
    // kernel, as the phys the device program created them with.
    EXPECT_EQ(events.held(BoardKey)->physicalPort(), UhidPhys);
    ASSERT_TRUE(sendBoardCommand(events.held(BoardKey), cmdFWUpdate, {0x00}));
    ASSERT_TRUE(
        waitForEvents([&] { return events.held(BootloaderKey) != nullptr; }, DeviceBoundMs));
    EXPECT_EQ(events.held(BootloaderKey)->physicalPort(), UhidPhys);
    EXPECT_TRUE(events.happenedInOrder(
        {{DeviceEvent::Unplug, BoardKey}, {DeviceEvent::Arrival, BootloaderKey}}));

    // A bootloader packet: 64 bytes after the report ID.
    TPacketBuffer query{};
    query[0] = 0x02; // QUERY_DEVICE
    linkState().CurrentHID = events.held(BootloaderKey);
    ASSERT_TRUE(SendReport(query, 64, 0));
    std::vector<InputReport> &boot = events.reports[BootloaderKey];
    ASSERT_TRUE(waitForEvents([&] { return !boot.empty(); }, ReplyBoundMs));
    ASSERT_EQ(boot[0].data.size(), 64);
    EXPECT_EQ(uint8_t(boot[0].data[0]), 0x02);
    EXPECT_EQ(uint8_t(boot[0].data[1]), 58) << "packet data field size";
    EXPECT_EQ(uint8_t(boot[0].data[3]), 1) << "first region: program memory";

    TPacketBuffer reset{};
    reset[0] = 0x08; // RESET_DEVICE
    linkState().CurrentHID = events.held(BootloaderKey);
    ASSERT_TRUE(SendReport(reset, 64, 0));
    ASSERT_TRUE(waitForEvents(
        [&] {
            return events.count(DeviceEvent::Unplug, BootloaderKey) > 0 &&
                   events.held(BoardKey) != nullptr;
        },
        DeviceBoundMs));
    EXPECT_TRUE(events.happenedInOrder(
        {{DeviceEvent::Unplug, BootloaderKey}, {DeviceEvent::Arrival, BoardKey}}));
    EXPECT_EQ(ask(cmdGetBoardType), boardTypeReply());
    leaveBoardUnplugged();
}

} // namespace
