/*
 * Frames board commands and writes them as HID output reports, and holds the link's single shared
 * state. sendBoardCommand selects the device, BuildPacket frames the payload, and SendReport
 * writes to the selected device and then clears the selection, so a device must be chosen again
 * before each send.
 */
#include "SerialProcesses.h"

#include <QLoggingCategory>
#include <algorithm>
#include <vector>

Q_LOGGING_CATEGORY(lcSerial, "lumarek.link.serial")

namespace {
LinkState g_link;
}

LinkState &linkState() { return g_link; }

void resetLinkState() { g_link = LinkState{}; }

void InitRxQueue(int Size) {
    g_link.rx.InitRxQueue(Size);
    g_link.BootLoaderMode = false;
}

TPacketBuffer BuildPacket(uint8_t &Len, uint8_t Command, const TPacketBuffer &Payload) {
    TPacketBuffer result{};
    const int n = Len;
    result[0] = 0xFF;
    result[1] = 0xFF;
    result[2] = Command;
    result[3] = Len;
    std::copy_n(Payload.begin() + 1, n, result.begin() + 4);
    // With two payload bytes the end marker lands at position 6 and Len becomes 8, since
    // SendReport copies positions 0 to Len inclusive.
    result[n + 4] = 0xFE;
    Len = static_cast<uint8_t>(n + 6);
    return result;
}

bool SendReport(const TPacketBuffer &Data, int Count, uint8_t ReportID) {
    HidDevice *device = g_link.CurrentHID;
    if (!device)
        return false;
    Count = std::min(Count, 64);
    const int reportLength = device->OutputReportByteLength();
    std::vector<uint8_t> report(std::max(reportLength, 1), 0);
    report[0] = ReportID;
    // The second bound keeps the copy inside the report when the device takes fewer bytes than
    // Count asks for.
    for (int i = 0; i <= Count && i + 1 < reportLength; ++i)
        report[i + 1] = Data[i];
    const bool written = device->WriteFile(report.data(), reportLength);
    g_link.CurrentHID = nullptr;
    if (!written)
        qCWarning(lcSerial) << "output report to" << device->path() << "was not written";
    return written;
}

bool sendBoardCommand(HidDevice *device, uint8_t command, std::initializer_list<uint8_t> payload) {
    g_link.CurrentHID = device;
    if (!device)
        return false;
    TPacketBuffer buffer{};
    std::copy(payload.begin(), payload.end(), buffer.begin() + 1);
    uint8_t length = static_cast<uint8_t>(payload.size());
    buffer = BuildPacket(length, command, buffer);
    return SendReport(buffer, length, 0);
}
