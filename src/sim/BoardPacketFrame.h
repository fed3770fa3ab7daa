#pragma once

#include <QByteArray>
#include <cstdint>
#include <optional>

// A board packet as the virtual board reads and writes it: FF FF code length payload FE.
struct ReceivedCommand {
    uint8_t code = 0;
    QByteArray payload;
};

namespace BoardPacketFrame {

// The framed packet, without padding; a payload above 255 bytes is cut.
QByteArray frame(uint8_t code, const QByteArray &payload);
// The packet at the start of one output report, or none when the frame is broken (start
// bytes, a length that runs past the report, or a missing end marker).
std::optional<ReceivedCommand> parse(const QByteArray &report64);

} // namespace BoardPacketFrame
