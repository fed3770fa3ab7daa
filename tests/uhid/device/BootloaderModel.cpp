/*
 * Answers an output report by its first byte alone: a query yields one fixed 64-byte reply, a
 * reset only raises leaveBus, and other commands give an empty answer. No state is kept between
 * calls.
 */
#include "BootloaderModel.h"

#include <cstddef>

namespace {
constexpr uint8_t QUERY_DEVICE = 0x02;
constexpr uint8_t RESET_DEVICE = 0x08;

constexpr uint8_t PacketDataFieldSize = 58;
constexpr uint8_t BytesPerAddress = 1;
constexpr uint8_t MemProgram = 1;
constexpr uint8_t MemConfig = 3;

// Lowest byte first: 0x300000 put at 13 becomes 00 00 30 00 in bytes 13 to 16. The position must
// not exceed 60.
void putLe32(Report &report, size_t at, uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i)
        report[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
} // namespace

DeviceAnswer BootloaderModel::handle(const Report &output) const {
    DeviceAnswer answer;
    switch (output[0]) {
    case QUERY_DEVICE: {
        Report reply{};
        reply[0] = QUERY_DEVICE;
        reply[1] = PacketDataFieldSize;
        reply[2] = BytesPerAddress;
        reply[3] = MemProgram;
        putLe32(reply, 4, 0x1000);
        putLe32(reply, 8, 0x7000);
        reply[12] = MemConfig;
        putLe32(reply, 13, 0x300000);
        putLe32(reply, 17, 14);
        answer.replies.push_back(reply);
        break;
    }
    case RESET_DEVICE:
        answer.leaveBus = true;
        break;
    default:
        break;
    }
    return answer;
}
