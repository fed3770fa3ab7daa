/*
 * Turns one complete board reply into calls on the target. DispatchPacket moves the reply from the
 * receive queue into a local array, closes the packet and then picks the handler by command. The
 * handlers also drive the handshake: a recognized board type, the serial number and the firmware
 * version each set their flag and post the message for the next step, and the API level ends the
 * chain.
 */
#include "PacketDispatcher.h"

#include "BoardCommands.h"
#include "HIDInterface.h"
#include "SerialProcesses.h"
#include "WindowMessages.h"

#include <QLoggingCategory>
#include <array>

Q_LOGGING_CATEGORY(lcDispatch, "lumarek.link.dispatch", QtInfoMsg)

namespace {

// RxLength must return to 0 because ProcessRxData adds it to its threshold even between packets.
void endPacket(ParserState &parser) {
    parser.InPacket = false;
    parser.HeaderFound = false;
    parser.HeaderComplete = false;
    parser.RxLength = 0;
}

QString boardTypeText(const uint8_t *text, int size) {
    QString t = QStringLiteral("Board Type: ");
    for (int i = 0; i < size; ++i) {
        if (text[i] >= 32 && text[i] <= 126)
            t += QChar(text[i]);
    }
    return t;
}

// With length 10, eleven bytes were taken: index 0 leads, 1 to 9 hold the name and 10 is the end
// marker. A length below 2 gives an empty name.
void boardTypeReply(const uint8_t *taken, uint8_t length, BoardReplyTarget &target) {
    target.StopPolling();
    // taken[0] is the leading byte; the name follows, then the end marker.
    const QString t = boardTypeText(taken + 1, length >= 2 ? length - 1 : 0);
    target.SbarInfoMsg(t, -1);
    target.SetFixtureConnected(true);
    // The prefix "Board Type: " is 12 characters long, so this compares the name alone; text after
    // the known name does not matter.
    if (t.mid(12).startsWith(BoardInfo))
        target.SetFixtureType(TFixtureType::ftyDareRoZi);
    // A board named by an earlier reply stays named: only its unplugging clears the type.
    if (target.FixtureType() != TFixtureType::ftyNONE) {
        target.MarkBoardInitDone();
        linkState().handshake.BoardIdentified = true;
        target.PostToMainWindow(WM_GETSERIALNUMBER, 1, 0);
    } else {
        target.SbarInfoMsg(QStringLiteral("Unrecognized USB system"), 1);
    }
}

// One byte more than length was taken, and the loop leaves that last one out. An end marker value
// inside the range is dropped from the text as well.
void serialNumberReply(const uint8_t *taken, uint8_t length, BoardReplyTarget &target) {
    QString serial = QStringLiteral("S/N: ");
    for (int i = 0; i < length; ++i) {
        if (taken[i] != PacketEndByte)
            serial += QChar(taken[i]);
    }
    target.SetSerialNumberStr(serial);
    linkState().handshake.SerialNumberReceived = true;
    target.PostToMainWindow(WM_GETFIRMWAREVER, 1, 0);
}

void firmwareVerReply(const uint8_t *taken, BoardReplyTarget &target) {
    // Bytes 2 and 7 read "2.7"; the third byte taken for this reply is not used.
    const QString firmware = QStringLiteral("Firmware Ver: %1.%2").arg(taken[0]).arg(taken[1]);
    target.SetFirmwareVerStr(firmware);
    // Needs the text stored by serialNumberReply, whose posted message comes before this step.
    target.SbarInfoMsg(target.SerialNumberStr() + QLatin1Char(' ') + firmware, 1);
    linkState().handshake.FirmwareVerReceived = true;
    target.PostToMainWindow(WM_GETAPILEVEL, 1, 0);
}

void apiLevelReply(const uint8_t *taken, BoardReplyTarget &target) {
    target.SetAPILevel_USB(taken[0]);
    target.SetAPILevel_BTLE(taken[1]);
    linkState().handshake.APILevelReceived = true;
}

} // namespace

int DispatchTakeCount(uint8_t RxCommand, uint8_t RxLength) {
    switch (RxCommand) {
    case cmdGetStatus:
    case cmdACK:
    case cmdNAK:
        return 2;
    case cmdGetAPILevel:
    case cmdGetFirmwareVer:
        return 3;
    case cmdGetSerialNumber:
        // A length of 255 gives 256, exactly the size of the array DispatchPacket fills; a larger
        // count would overrun it.
        return RxLength + 1;
    case cmdGetBoardType:
        // Lengths 0 and 1 still take two bytes, so the leading byte and one more always leave the
        // queue.
        return RxLength >= 2 ? RxLength + 1 : 2;
    default:
        return 0;
    }
}

void DispatchPacket(BoardReplyTarget &target) {
    LinkState &link = linkState();
    // Command and length are copied because endPacket clears the length and a handler may run the
    // parser again.
    const uint8_t command = link.parser.RxCommand;
    const uint8_t length = link.parser.RxLength;
    std::array<uint8_t, 256> taken{};
    const int count = DispatchTakeCount(command, length);
    for (int i = 0; i < count; ++i)
        taken[i] = link.rx.GetRxByte();
    endPacket(link.parser);
    qCDebug(lcDispatch).nospace() << "board reply 0x" << Qt::hex << command << ", length "
                                  << Qt::dec << length;

    switch (command) {
    case cmdGetStatus:
        // Two three-bit fields: 0x52 passes 2 and 5, while bits 3 and 7 are ignored.
        target.UpdateChargerStatus(taken[0] & 0x07, (taken[0] >> 4) & 0x07);
        break;
    case cmdACK:
        target.SbarInfoMsg(QStringLiteral("ACK Received"), 0);
        break;
    case cmdNAK:
        target.SbarInfoMsg(QStringLiteral("NAK Received"), 0);
        break;
    case cmdGetAPILevel:
        apiLevelReply(taken.data(), target);
        break;
    case cmdGetFirmwareVer:
        firmwareVerReply(taken.data(), target);
        break;
    case cmdGetSerialNumber:
        serialNumberReply(taken.data(), length, target);
        break;
    case cmdGetBoardType:
        boardTypeReply(taken.data(), length, target);
        break;
    default:
        // Two digits at least, so command 0x0A ends the message with "0A".
        target.SbarInfoMsg(QStringLiteral("Unknown Packet Processed (UPP) ") +
                               QStringLiteral("%1").arg(command, 2, 16, QLatin1Char('0')).toUpper(),
                           0);
        break;
    }
}
