#include "Main.h"
#include "UserPrompts.h"
#include "link/BoardCommands.h"
#include "link/PacketParser.h"
#include "link/SerialProcesses.h"
#include "link/TimeBase.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcMain)

namespace {
constexpr int AttemptMs = 2000;
constexpr int MaxAttempts = 4;
constexpr uint8_t MinAPILevel_USB = 2;
// wParam of the handshake messages: 1 names the board, 0 no device.
constexpr intptr_t BoardDevice = 1;
} // namespace

void TformMain::OnPacketRx(intptr_t WParam) { ProcessRxData(int(WParam), *this); }

bool TformMain::handshakeComplete() const {
    const HandshakeFlags &flags = linkState().handshake;
    return flags.BoardIdentified && flags.SerialNumberReceived && flags.APILevelReceived;
}

void TformMain::OnDeviceConnect(intptr_t WParam) {
    if (WParam != BoardDevice || !DareRoZiHID)
        return;
    // The wait below handles events; a second request must not start a handshake inside it.
    if (m_handshakeRunning)
        return;
    m_handshakeRunning = true;
    timerInterval.stop();

    TPacketBuffer request{};
    uint8_t requestLength = 1;
    request = BuildPacket(requestLength, cmdGetBoardType, request);

    SbarInfoMsg(QStringLiteral("Sent connection request"), -1);
    LinkState &link = linkState();
    link.handshake.BoardIdentified = false;
    link.handshake.SerialNumberReceived = false;
    link.handshake.APILevelReceived = false;

    int Attempts = 0;
    bool boardLeft = false;
    do {
        // Taken afresh for each request: a device change re-enumerates the devices meanwhile.
        link.CurrentHID = DareRoZiHID;
        SendReport(request, requestLength, 0);
        StartTimeOut(AttemptMs);
        // Replies, the chained requests and the time-out all arrive as events; the wait
        // sleeps until the next one. It ends at once when the board leaves the bus.
        while (!handshakeComplete() && !timerTimeOutExpired && DareRoZiHID)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (!DareRoZiHID) {
            boardLeft = true;
            break;
        }
        if (timerTimeOutExpired)
            ++Attempts;
    } while (!handshakeComplete() && Attempts < MaxAttempts);

    if (boardLeft) {
        qCInfo(lcMain) << "board left during the connection handshake";
        WriteDebugString(QStringLiteral("Unable to connect to device!"));
    } else if (Attempts >= MaxAttempts) {
        SbarInfoMsg(QStringLiteral("Unable to connect to device!"), -1);
    } else {
        THIDInfo Info;
        if (link.devices.FindHIDDevice(DareRoZiHID, Info)) {
            Info.InitDone = true;
            link.devices.UpdateHIDDevice(Info);
        }
        SbarInfoMsg(QStringLiteral("Connection complete"), -1);
    }
    timerInterval.start();
    StopTimeOut();
    m_handshakeRunning = false;
}

void TformMain::OnGetSerialNumber(intptr_t WParam) {
    if (WParam != BoardDevice)
        return;
    linkState().handshake.SerialNumberReceived = false;
    sendBoardCommand(DareRoZiHID, cmdGetSerialNumber, {0x00});
}

void TformMain::OnGetFirmwareVer(intptr_t WParam) {
    if (WParam != BoardDevice)
        return;
    linkState().handshake.FirmwareVerReceived = false;
    sendBoardCommand(DareRoZiHID, cmdGetFirmwareVer, {0x00});
}

void TformMain::OnGetAPILevel(intptr_t WParam) {
    if (WParam != BoardDevice)
        return;
    linkState().handshake.APILevelReceived = false;
    sendBoardCommand(DareRoZiHID, cmdGetAPILevel, {0x00});
}

void TformMain::StartTimeOut(int ms) {
    timerTimeOutExpired = false;
    timerTimeOut.setInterval(TimeBase::toReal(ms));
    timerTimeOut.start();
}

void TformMain::StopTimeOut() { timerTimeOut.stop(); }

void TformMain::timerTimeOutTimer() {
    timerTimeOutExpired = true;
    timerTimeOut.stop();
}

void TformMain::SetAPILevel_USB(uint8_t Value) {
    FAPILevel_USB = Value;
    if (Value < MinAPILevel_USB)
        UserPrompts::instance().confirmOk(this,
                                          QStringLiteral("The USB API Level must be at least ") +
                                              QString::number(MinAPILevel_USB));
}

void TformMain::SetAPILevel_BTLE(uint8_t Value) { Q_UNUSED(Value); }

void TformMain::SetFixtureConnected(bool Value) { FFixtureConnected = Value; }

void TformMain::SetFixtureType(TFixtureType Value) {
    FFixtureType = Value;
    FFixtureConnected = true;
}

// Inside a handshake polling is off already and the handshake restarts it when it ends. A
// board-type reply that comes after a failed handshake, or unasked, must not stop it: nothing
// would start it again and the status display would freeze until the board is unplugged.
void TformMain::StopPolling() {
    if (m_handshakeRunning)
        timerInterval.stop();
}

void TformMain::MarkBoardInitDone() {
    std::vector<THIDInfo> &list = linkState().devices.HIDDeviceList;
    const size_t index = size_t(DareRoZiListIndex);
    if (index < list.size())
        list[index].InitDone = true;
}
