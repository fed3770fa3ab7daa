/*
 * Builds and checks the board's packet frame; the five bytes around the payload are two start
 * bytes, code, length and end marker.
 */
#include "BoardPacketFrame.h"

#include "link/BoardCommands.h"

namespace BoardPacketFrame {

QByteArray frame(uint8_t code, const QByteArray &payload) {
    const QByteArray body = payload.left(255);
    QByteArray packet;
    packet.reserve(body.size() + 5);
    packet.append(char(PacketStartByte));
    packet.append(char(PacketStartByte));
    packet.append(char(code));
    packet.append(char(body.size()));
    packet.append(body);
    packet.append(char(PacketEndByte));
    return packet;
}

std::optional<ReceivedCommand> parse(const QByteArray &report64) {
    if (report64.size() < 5 || uint8_t(report64[0]) != PacketStartByte ||
        uint8_t(report64[1]) != PacketStartByte)
        return std::nullopt;
    const int length = uint8_t(report64[3]);
    // The end marker must lie inside the report: in 64 bytes a payload of 59 puts it at position
    // 63, the last one, and 60 is rejected.
    if (4 + length >= report64.size() || uint8_t(report64[4 + length]) != PacketEndByte)
        return std::nullopt;
    return ReceivedCommand{uint8_t(report64[2]), report64.mid(4, length)};
}

} // namespace BoardPacketFrame
