/*
 * Runs the connection handshake by sending the board-type request and then processing events until
 * the needed replies are in. Reports enter through onBoardReport(), the parser calls back into
 * this object as its reply target, and each follow-up request is posted to customEvent(), which
 * sends it. Progress is kept in the flags of the shared link state, which run() resets at its
 * start.
 */
#include "BoardHandshake.h"

#include "BoardCommands.h"
#include "EventWait.h"
#include "PacketParser.h"
#include "SerialProcesses.h"
#include "WindowMessages.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcHandshake, "lumarek.link.handshake", QtInfoMsg)

namespace {
const QString SerialLabel = QStringLiteral("S/N: ");
const QString FirmwareLabel = QStringLiteral("Firmware Ver: ");
} // namespace

BoardHandshake::BoardHandshake(QObject *parent) : QObject(parent) {}

// The firmware version is not required, so firmware() may still be empty after a successful run.
bool BoardHandshake::complete() const {
    const HandshakeFlags &flags = linkState().handshake;
    return flags.BoardIdentified && flags.SerialNumberReceived && flags.APILevelReceived;
}

bool BoardHandshake::run(HidDevice *board, const std::function<bool()> &gone) {
    LinkState &link = linkState();
    link.rx.InitRxQueue(1024);
    link.parser = ParserState{};
    link.handshake = HandshakeFlags{};
    m_board = board;
    m_fixtureType = TFixtureType::ftyNONE;
    m_serialText.clear();
    m_serial.clear();
    m_firmware.clear();
    m_apiLevel = 0;

    // With 4 attempts of 2000 ms, a silent board ends the run after about 8 seconds of program
    // time.
    for (int attempt = 1; attempt <= Attempts && !complete(); ++attempt) {
        qCDebug(lcHandshake) << "connection request" << attempt << "to" << board->path();
        sendBoardCommand(board, cmdGetBoardType, {0x00});
        waitForEvents([this] { return complete(); }, AttemptMs, gone);
        if (gone && gone())
            break;
    }
    // Follow-up messages still queued after this find no board and send nothing.
    m_board = nullptr;
    return complete();
}

// The bytes must be in the receive queue before the parser is told how many arrived.
void BoardHandshake::onBoardReport(const uint8_t *data, int size) {
    linkState().rx.PutRxBytes(data, size);
    ProcessRxData(size, *this);
}

void BoardHandshake::SbarInfoMsg(const QString &MsgStr, int PanelNum) {
    qCDebug(lcHandshake).noquote() << "status" << PanelNum << MsgStr;
}

void BoardHandshake::WriteDebugString(const QString &DebugStr) { m_debugLines << DebugStr; }

// "S/N: 1234" is kept whole for SerialNumberStr() and as "1234" for serial(); a text without the
// label is taken unchanged.
void BoardHandshake::SetSerialNumberStr(const QString &Value) {
    m_serialText = Value;
    m_serial = Value.startsWith(SerialLabel) ? Value.mid(SerialLabel.size()) : Value;
}

void BoardHandshake::SetFirmwareVerStr(const QString &Value) {
    m_firmware = Value.startsWith(FirmwareLabel) ? Value.mid(FirmwareLabel.size()) : Value;
}

// The chain's next request goes out through the event loop, as the main window's does.
void BoardHandshake::PostToMainWindow(int Msg, intptr_t WParam, intptr_t LParam) {
    PostMessage(this, Msg, WParam, LParam);
}

void BoardHandshake::customEvent(QEvent *event) {
    // The cast below is valid only for this event type.
    if (event->type() != WindowMessageEvent::eventType())
        return;
    const auto *message = static_cast<WindowMessageEvent *>(event);
    if (!m_board)
        return;
    HandshakeFlags &flags = linkState().handshake;
    switch (message->Msg) {
    case WM_GETSERIALNUMBER:
        // Cleared before sending, so complete() waits for the reply to this request and not an
        // earlier one.
        flags.SerialNumberReceived = false;
        sendBoardCommand(m_board, cmdGetSerialNumber, {0x00});
        break;
    case WM_GETFIRMWAREVER:
        flags.FirmwareVerReceived = false;
        sendBoardCommand(m_board, cmdGetFirmwareVer, {0x00});
        break;
    case WM_GETAPILEVEL:
        flags.APILevelReceived = false;
        sendBoardCommand(m_board, cmdGetAPILevel, {0x00});
        break;
    default:
        break;
    }
}
