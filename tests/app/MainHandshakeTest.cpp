// The connection handshake as the user sees it in the status bar and the Command Window.

#include "MainHarness.h"

#include "app/OnOffSwitch.h"
#include "app/StatusBar.h"
#include "link/BoardCommands.h"
#include "link/HIDInterface.h"
#include "link/TimeBase.h"
#include "link/WindowMessages.h"
#include "sim/VirtualBoard.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

using namespace main_test;

namespace {

// Written when a handshake gives up, so the number of these lines is the number of failed
// handshakes.
const QString Unable = QStringLiteral("Unable to connect to device!");

class HandshakeTest : public MainWindowTest {
  protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        writeIni(boardIni());
    }

    // Real milliseconds for a program interval at the test's clock.
    static double real(int programMs) { return programMs * TimeBase::scale(); }
};

TEST_F(HandshakeTest, ANormalConnectionShowsItsProgressAndTheBoardsIdentity) {
    startProgram(true);
    ASSERT_TRUE(connectBoard());

    // The full list is compared, so a missing, repeated or misplaced line fails the test. The two
    // OFF lines come from the panel reset on arrival, before the handshake begins.
    EXPECT_EQ(console(),
              (QStringList{QStringLiteral("Riva VuRA Ruvuzor plugged in"),
                           QStringLiteral("Charger #1 is OFF"), QStringLiteral("Charger #2 is OFF"),
                           QStringLiteral("Sent connection request"),
                           QStringLiteral("Board Type: Riva VuRA Ruvuzor"),
                           QStringLiteral("S/N: VB000123 Firmware Ver: 1.6"),
                           QStringLiteral("Connection complete")}));
    EXPECT_FALSE(main()->sbarInfo->isSimplePanel());
    EXPECT_EQ(main()->sbarInfo->panelText(0), QStringLiteral("Connection complete"));
    EXPECT_EQ(main()->sbarInfo->panelText(1), QStringLiteral("S/N: VB000123 Firmware Ver: 1.6"));
    EXPECT_EQ(main()->SerialNumberStr(), QStringLiteral("S/N: VB000123"));
    EXPECT_EQ(main()->FirmwareVerStr(), QStringLiteral("Firmware Ver: 1.6"));
    EXPECT_EQ(main()->APILevel_USB(), 2);
    EXPECT_EQ(main()->FixtureType(), TFixtureType::ftyDareRoZi);
    EXPECT_TRUE(main()->FixtureConnected());
    EXPECT_TRUE(linkState().devices.HIDDeviceList[1].InitDone);
    EXPECT_TRUE(prompts.asked.empty());

    // From now on every tick asks for the chargers' status.
    ASSERT_TRUE(waitFor([&] { return boardCommands(cmdGetStatus).size() >= 2; }));
    QList<uint8_t> codes;
    for (const ReceivedCommand &command : boardCommands())
        codes << command.code;
    // Only the first five codes are compared, because status requests keep coming for as long as
    // polling runs.
    EXPECT_EQ(codes.mid(0, 5), (QList<uint8_t>{cmdGetBoardType, cmdGetSerialNumber,
                                               cmdGetFirmwareVer, cmdGetAPILevel, cmdGetStatus}));
    EXPECT_EQ(boardCommands(cmdGetBoardType).size(), 1);
}

// Every request is recorded from the board's signal together with its time, the failures so far
// and the polling state. These values have to be taken at the moment of the write; by the time the
// test's own wait returns, they have moved on.
TEST_F(HandshakeTest, ABoardThatNeverAnswersGetsFourRequestsThenPollingTriesAgain) {
    VirtualBoardConfig config = quietBoard();
    config.silent = true;
    startProgram(true, config);

    QElapsedTimer clock;
    clock.start();
    QList<qint64> requests;
    QList<int> unableLines;
    QList<bool> polling;
    // The connection ends with this test's locals.
    QObject listening;
    QObject::connect(board(), &VirtualDevice::reportWritten, &listening,
                     [&](const QByteArray &report) {
                         if (uint8_t(report[3]) != cmdGetBoardType)
                             return;
                         requests << clock.elapsed();
                         unableLines << countLines(Unable);
                         polling << main()->timerInterval.isActive();
                     });
    // The wait sees the requests only when a handshake has ended: each runs in its own wait.
    ASSERT_TRUE(waitFor([&] { return requests.size() >= 5; }));

    // Four sends 2000 ms apart, none of them while polling.
    EXPECT_EQ(unableLines.mid(0, 5), (QList<int>{0, 0, 0, 0, 1}));
    EXPECT_EQ(polling.mid(0, 5), (QList<bool>{false, false, false, false, false}));
    // The second handshake has failed too: polling runs again.
    EXPECT_TRUE(main()->timerInterval.isActive());
    for (int i = 1; i < 4; ++i) {
        const qint64 gap = requests[i] - requests[i - 1];
        // The two milliseconds allow for clock readings in whole milliseconds. The upper limit of
        // three times the interval leaves room for a slow machine.
        EXPECT_GE(gap, real(2000) - 2) << "request " << i;
        EXPECT_LT(gap, real(2000) * 3) << "request " << i;
    }
    // The fourth time-out, then the next polling tick about 1000 ms later.
    const qint64 again = requests[4] - requests[3];
    // The gap is one last time-out of 2000 ms plus a polling interval of 1000 ms, of which 5% may
    // be missing: at least 2950 program milliseconds, less the two real ones.
    EXPECT_GE(again, real(2000) + real(1000) * 0.95 - 2);
    EXPECT_LT(again, real(3000) * 3);
    // The line is written once per handshake and not once per send, so at least five requests
    // leave only two lines.
    EXPECT_EQ(countLines(QStringLiteral("Sent connection request")), 2);
    EXPECT_EQ(countLines(Unable), 2);
    EXPECT_FALSE(linkState().devices.HIDDeviceList[1].InitDone);
}

TEST_F(HandshakeTest, ABoardWithTheWrongNameIsNeverSwitched) {
    VirtualBoardConfig config = quietBoard();
    // The name differs from the accepted one only in the case of its last "A", so the comparison
    // has to be exact.
    config.name = QStringLiteral("Riva VuRa Ruvuzor");
    startProgram(true, config);
    ASSERT_TRUE(waitForLine(Unable));

    // A wrong name does not end the handshake: all four requests are sent, and each answer is
    // shown and refused in turn.
    EXPECT_EQ(countLines(QStringLiteral("Unrecognized USB system")), 4);
    EXPECT_EQ(countLines(QStringLiteral("Board Type: Riva VuRa Ruvuzor")), 4);
    EXPECT_EQ(main()->sbarInfo->panelText(1), QStringLiteral("Unrecognized USB system"));
    EXPECT_FALSE(linkState().handshake.BoardIdentified);

    QTest::mouseClick(main()->switchChg1State, Qt::LeftButton);
    EXPECT_TRUE(main()->switchChg1State->isOn());
    runFor(500);
    // Turning the switch still sends the current setting, but the power command is held back as
    // long as the board is not identified.
    EXPECT_EQ(boardCommands(cmdSetChargerCurrent).size(), 1);
    EXPECT_TRUE(boardCommands(cmdSetChargerPower).isEmpty());
}

TEST_F(HandshakeTest, AnOldBoardIsWarnedAboutAndStillConnected) {
    VirtualBoardConfig config = quietBoard();
    config.apiLevel = 1;
    startProgram(true, config);
    ASSERT_TRUE(connectBoard());

    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].kind, QStringLiteral("confirmOk"));
    EXPECT_EQ(prompts.asked[0].text, QStringLiteral("The USB API Level must be at least 2"));
    // The prompt noted how many console lines existed when it was asked. An index at or above that
    // number means the line came afterwards: with 6 lines at the prompt, "Connection complete"
    // sits at index 6 or later.
    EXPECT_GE(console().indexOf(QStringLiteral("Connection complete")),
              prompts.asked[0].consoleLines);
    EXPECT_EQ(main()->APILevel_USB(), 1);
    EXPECT_EQ(countLines(Unable), 0);
}

// The type reply alone sets InitDone, while the handshake fails for want of the other answers.
// InitDone then decides what a tick does: ask for status, not connect again.
TEST_F(HandshakeTest, ABoardAnsweringOnlyItsTypeIsPolledWithoutAnotherHandshake) {
    VirtualBoardConfig config = quietBoard();
    config.onlyBoardType = true;
    startProgram(true, config);
    ASSERT_TRUE(waitForLine(Unable));

    EXPECT_TRUE(linkState().devices.HIDDeviceList[1].InitDone);
    // Each of the four tries starts again with the board type, even though that question has been
    // answered.
    EXPECT_EQ(boardCommands(cmdGetBoardType).size(), 4);
    EXPECT_TRUE(main()->timerInterval.isActive());
    ASSERT_TRUE(waitFor([&] { return boardCommands(cmdGetStatus).size() >= 2; }));
    EXPECT_EQ(boardCommands(cmdGetBoardType).size(), 4);
    EXPECT_EQ(countLines(QStringLiteral("Sent connection request")), 1);
}

TEST_F(HandshakeTest, ConnectRequestsForNoDeviceDoNothing) {
    startProgram(true);
    ASSERT_TRUE(connectBoard());
    main()->timerInterval.stop();
    runFor(300);
    // From here on, any report would be the result of the posted message, since polling is stopped
    // and earlier traffic has settled.
    board()->clearWrittenReports();

    // The first parameter is 0 here, where the other tests pass 1 for the board. Posting only
    // queues the message, so the pause is needed for it to be handled.
    PostMessage(main(), WM_DEVICECONNECT, 0, 0);
    runFor(300);
    EXPECT_TRUE(boardReports().isEmpty());
    EXPECT_FALSE(main()->timerInterval.isActive());
    EXPECT_FALSE(main()->timerTimeOut.isActive());
    EXPECT_EQ(countLines(QStringLiteral("Sent connection request")), 1);
}

TEST_F(HandshakeTest, AConnectRequestWithoutABoardDoesNothing) {
    startProgram(false);
    // The first time-out of the start has passed.
    ASSERT_TRUE(waitFor([&] { return !main()->timerTimeOut.isActive(); }));
    PostMessage(main(), WM_DEVICECONNECT, 1, 0);
    PostMessage(main(), WM_GETSERIALNUMBER, 1, 0);
    runFor(300);
    EXPECT_TRUE(console().isEmpty());
    EXPECT_TRUE(main()->timerInterval.isActive());
    EXPECT_FALSE(main()->timerTimeOut.isActive());
}

TEST_F(HandshakeTest, UnpluggingTheBoardEndsAHandshakeAtOnce) {
    VirtualBoardConfig config = quietBoard();
    config.silent = true;
    startProgram(true, config);
    // The cable is pulled as soon as the board has read the first request.
    QElapsedTimer clock;
    QObject listening;
    QObject::connect(board(), &VirtualBoard::commandReceived, &listening, [&](quint8 code) {
        // The clock doubles as a flag: it is valid after the first request, so the cable is pulled
        // once.
        if (code == cmdGetBoardType && !clock.isValid()) {
            clock.start();
            // The zero timer puts the unplugging off until the board has finished handling the
            // command whose signal is being delivered.
            QTimer::singleShot(0, [&] { bench->unplugBoard(); });
        }
    });
    ASSERT_TRUE(waitForLine(Unable));
    EXPECT_EQ(boardCommands(cmdGetBoardType).size(), 1);
    // Less than a single time-out has passed, so the handshake was ended by the unplugging and not
    // by waiting.
    EXPECT_LT(clock.elapsed(), real(2000));
    EXPECT_EQ(main()->sbarInfo->simpleText(), QStringLiteral("Riva VuRA Ruvuzor unplugged"));
    EXPECT_TRUE(main()->timerInterval.isActive());
    EXPECT_FALSE(main()->timerTimeOut.isActive());
}

// A board busy at power-up names itself only after the handshake has given up. Polling goes
// on: the board is now identified and its status is asked for, without a new handshake.
TEST_F(HandshakeTest, ABoardTypeReplyAfterAFailedHandshakeLeavesPollingRunning) {
    VirtualBoardConfig config = quietBoard();
    // Three requests go unanswered and the fourth is answered after 2500 ms. With sends at 0,
    // 2000, 4000 and 6000 ms, the handshake gives up at about 8000 and the reply comes at about
    // 8500, ahead of the polling tick due near 9000.
    config.unansweredBoardTypeRequests = 3;
    config.boardTypeReplyDelayMs = 2500;
    startProgram(true, config);
    ASSERT_TRUE(waitForLine(Unable));
    ASSERT_TRUE(waitForLine(QStringLiteral("Board Type: Riva VuRA Ruvuzor"), 2000));
    const int statusBefore = int(boardCommands(cmdGetStatus).size());

    ASSERT_TRUE(
        waitFor([&] { return boardCommands(cmdGetStatus).size() >= statusBefore + 3; }, 5000));
    EXPECT_TRUE(main()->timerInterval.isActive());
    EXPECT_TRUE(linkState().devices.HIDDeviceList[1].InitDone);
    EXPECT_EQ(boardCommands(cmdGetBoardType).size(), 4);
    EXPECT_EQ(countLines(QStringLiteral("Sent connection request")), 1);
    // The identity panel is filled although the handshake failed, so the late type reply still
    // leads to the serial number and firmware version.
    EXPECT_EQ(main()->sbarInfo->panelText(1), QStringLiteral("S/N: VB000123 Firmware Ver: 1.6"));
}

TEST_F(HandshakeTest, AnUnaskedBoardTypeReplyWhilePolledLeavesPollingRunning) {
    startProgram(true);
    ASSERT_TRUE(connectBoard());
    ASSERT_TRUE(waitFor([&] { return !boardCommands(cmdGetStatus).isEmpty(); }));

    // The data is one byte 0x01 followed by the name; without that byte it would not have the form
    // this test sends as a type reply.
    board()->injectBytes(BoardPacketFrame::frame(
        cmdGetBoardType, QByteArray(1, char(0x01)) + QByteArray("Riva VuRA Ruvuzor")));
    ASSERT_TRUE(waitFor(
        [&] { return countLines(QStringLiteral("Board Type: Riva VuRA Ruvuzor")) == 2; }, 1000));
    const int statusBefore = int(boardCommands(cmdGetStatus).size());
    // About one request a second, as before the reply.
    runFor(3000);
    // Three seconds hold about three ticks; asking for two leaves a margin for where the first one
    // falls.
    EXPECT_GE(boardCommands(cmdGetStatus).size(), statusBefore + 2);
    EXPECT_TRUE(main()->timerInterval.isActive());
    EXPECT_EQ(countLines(QStringLiteral("Sent connection request")), 1);
}

// The polling timer is off during a handshake, but a connect request can still come from
// elsewhere; the running handshake ignores it and completes once.
TEST_F(HandshakeTest, AConnectRequestWhileAHandshakeRunsIsIgnored) {
    VirtualBoardConfig config = quietBoard();
    // The delay keeps the handshake waiting for its answer while the three posted requests are
    // handled.
    config.boardTypeReplyDelayMs = 500;
    startProgram(true, config);
    QObject listening;
    QObject::connect(board(), &VirtualBoard::commandReceived, &listening, [&](quint8 code) {
        if (code == cmdGetBoardType)
            for (int i = 0; i < 3; ++i)
                PostMessage(main(), WM_DEVICECONNECT, 1, 0);
    });
    ASSERT_TRUE(connectBoard());
    // A second handshake started by a late message would show itself during this extra time.
    runFor(500);

    EXPECT_EQ(countLines(QStringLiteral("Sent connection request")), 1);
    EXPECT_EQ(countLines(QStringLiteral("Connection complete")), 1);
    EXPECT_EQ(countLines(Unable), 0);
    EXPECT_EQ(boardCommands(cmdGetBoardType).size(), 1);
    QList<uint8_t> codes;
    for (const ReceivedCommand &command : boardCommands())
        codes << command.code;
    EXPECT_EQ(codes.mid(0, 4), (QList<uint8_t>{cmdGetBoardType, cmdGetSerialNumber,
                                               cmdGetFirmwareVer, cmdGetAPILevel}));
}

} // namespace
