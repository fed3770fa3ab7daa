/*
 * Answers one output report at a time as the charging board would. Each report is first checked
 * for its framing, then its command code selects the reply, which goes back in the same frame
 * layout. Queries echo their own code, charger commands get an ACK and unknown codes a NAK. The
 * charger status is the only state kept from one report to the next.
 */
#include "BoardModel.h"

namespace {
constexpr uint8_t cmdSetChargerPower = 0x20;
constexpr uint8_t cmdSetChargerCurrent = 0x21;
constexpr uint8_t cmdStoreChargerCurrent = 0x22;
constexpr uint8_t cmdGetStatus = 0x23;
constexpr uint8_t cmdFWUpdate = 0xEC;
constexpr uint8_t cmdACK = 0xF0;
constexpr uint8_t cmdNAK = 0xF1;
constexpr uint8_t cmdGetAPILevel = 0xF3;
constexpr uint8_t cmdGetFirmwareVer = 0xF4;
constexpr uint8_t cmdGetSerialNumber = 0xF5;
constexpr uint8_t cmdGetBoardType = 0xF7;

const std::string BoardName = "Riva VuRA Ruvuzor";
const std::string SerialNumber = "UH000001";

// The lead byte counts towards the payload length: the 17 characters of BoardName make 18 bytes.
std::vector<uint8_t> bytesOf(uint8_t lead, const std::string &text) {
    std::vector<uint8_t> bytes{lead};
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}
} // namespace

Report BoardModel::frame(uint8_t code, const std::vector<uint8_t> &payload) {
    Report report{};
    report[0] = 0xFF;
    report[1] = 0xFF;
    report[2] = code;
    report[3] = static_cast<uint8_t>(payload.size());
    // The bound keeps one byte free behind the payload for the closing 0xFE. An 8-byte serial
    // fills 4 to 11 and the marker lands at 12.
    for (size_t i = 0; i < payload.size() && i + 5 < report.size(); ++i)
        report[4 + i] = payload[i];
    report[4 + payload.size()] = 0xFE;
    return report;
}

DeviceAnswer BoardModel::handle(const Report &output) {
    DeviceAnswer answer;
    // The length is tested before it serves as an index; at the limit of 59 the end marker is at
    // 63.
    if (output[0] != 0xFF || output[1] != 0xFF || output[3] > 59 || output[4 + output[3]] != 0xFE)
        return answer; // not a packet: a board ignores it
    const uint8_t code = output[2];
    const uint8_t *payload = output.data() + 4;
    switch (code) {
    case cmdGetBoardType:
        answer.replies.push_back(frame(code, bytesOf(0x01, BoardName)));
        break;
    case cmdGetSerialNumber: {
        const std::vector<uint8_t> serial(SerialNumber.begin(), SerialNumber.end());
        answer.replies.push_back(frame(code, serial));
        break;
    }
    case cmdGetFirmwareVer:
        answer.replies.push_back(frame(code, {1, 6}));
        break;
    case cmdGetAPILevel:
        answer.replies.push_back(frame(code, {2, 0}));
        break;
    case cmdGetStatus:
        answer.replies.push_back(frame(code, {m_status}));
        break;
    case cmdSetChargerPower: {
        // ChargerID 2 sits in bits 0..2, ChargerID 1 in bits 4..6; on means charging.
        const int shift = payload[0] == 2 ? 0 : 4;
        // Only the addressed charger's three bits change. From 0x77, switching charger 1 on clears
        // bits 4..6 to give 0x07, then sets 2 there: 0x27. Charger 2 on next gives 0x22.
        const uint8_t state = payload[1] ? 2 : 7;
        m_status = static_cast<uint8_t>((m_status & ~(0x07 << shift)) | (state << shift));
        answer.replies.push_back(frame(cmdACK, {0}));
        break;
    }
    case cmdSetChargerCurrent:
    case cmdStoreChargerCurrent:
        // Acknowledged without keeping the current, so the status stays as it was.
        answer.replies.push_back(frame(cmdACK, {0}));
        break;
    case cmdFWUpdate:
        // No reply is queued: the host sees the board leave the bus instead of an ACK.
        answer.leaveBus = true;
        break;
    default:
        answer.replies.push_back(frame(cmdNAK, {0}));
        break;
    }
    return answer;
}
