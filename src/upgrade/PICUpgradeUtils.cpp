/*
 * Builds the 64-byte bootloader packets, sends them and files the replies in the shared
 * bootState(). Requests go out through SendBootPacket and return without waiting; an incoming
 * packet enters at DispatchBootPacket, whose handler copies it and then raises
 * PICResponseReceived. The query reply also fills the memory regions that HEX import maps
 * addresses with, so it has to be handled before an import.
 */
#include "PICUpgradeUtils.h"

#include "BootLog.h"

#include <algorithm>

Q_LOGGING_CATEGORY(lcBoot, "lumarek.boot", QtInfoMsg)

namespace {

// Lowest byte first: 0x00012345 is stored as 45 23 01 00.
void putLittleEndian32(TBootPacket &packet, int at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        packet[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t littleEndian32(const THIDPktData &packet, int at) {
    // Each byte is widened before its shift, since a byte of 0x80 or more moved up 24 bits would
    // overflow a signed int.
    return uint32_t(packet[at]) | uint32_t(packet[at + 1]) << 8 | uint32_t(packet[at + 2]) << 16 |
           uint32_t(packet[at + 3]) << 24;
}

void copyReply(TBootPacket &store, const THIDPktData &packet) {
    std::copy_n(packet.begin(), store.size(), store.begin());
}

// A request without data; the failure line is written when it could not be sent.
bool sendRequest(uint8_t command, const QString &failureLine) {
    const bool sent = SendBootPacket(BuildCommandPacket(command, 0, 0));
    if (!sent)
        writeUpgradeLine(failureLine);
    return sent;
}

// The query reply's six region entries start here, nine bytes apart.
constexpr int RegionEntryOffset = 3;
// One type byte, four of start address and four of length: entry 1 begins at byte 12, with its
// start at 13..16 and its length at 17..20.
constexpr int RegionEntrySize = 9;

} // namespace

TBootPacket BuildCommandPacket(uint8_t Command, uint32_t Address, uint8_t Size) {
    TBootPacket packet{};
    packet[0] = Command;
    putLittleEndian32(packet, 1, Address);
    packet[5] = Size;
    return packet;
}

TBootPacket BuildDataPacket(uint8_t Command, uint32_t Address, uint8_t Size,
                            const TBootDataField &DataField) {
    TBootPacket packet;
    packet.fill(0xFF);
    packet[0] = Command;
    putLittleEndian32(packet, 1, Address);
    packet[5] = Size;
    // The field is not shifted here. Program has already aligned a short block to the field's end,
    // so 56 bytes begin at field index 2, which is packet byte 8.
    std::copy(DataField.begin(), DataField.end(), packet.begin() + 6);
    return packet;
}

bool SendBootPacket(const TBootPacket &Packet) {
    TPacketBuffer buffer{};
    std::copy(Packet.begin(), Packet.end(), buffer.begin());
    qCDebug(lcBoot, "send command %02X address %02X%02X%02X%02X size %u", Packet[0], Packet[4],
            Packet[3], Packet[2], Packet[1], Packet[5]);
    // SendReport is given no device, so the target is selected first; CurrentHID keeps this value
    // afterwards.
    linkState().CurrentHID = linkState().BootLoaderHID;
    return SendReport(buffer, int(Packet.size()), 0);
}

void QueryDevice() { sendRequest(QUERY_DEVICE, QStringLiteral("Bootloader Query failed!")); }

void QueryExtendedInfo() {
    sendRequest(QUERY_EXTENDED_INFO, QStringLiteral("Bootloader Extended Query Failed1"));
}

bool EraseDevice() {
    writeUpgradeLine(QStringLiteral("Erase Device...Please be patient"));
    return sendRequest(ERASE_DEVICE, QStringLiteral("Device Erase Failed"));
}

void ResetDevice() {
    writeUpgradeLine(QStringLiteral("Reset Device..."));
    sendRequest(RESET_DEVICE, QStringLiteral("Device Reset Failed!"));
}

void SetMemoryRange(uint8_t Type, uint32_t Address, uint32_t Length) {
    if (Type >= MemRangeCount) {
        qCWarning(lcBoot) << "region type" << Type << "has no slot; ignored";
        return;
    }
    MemoryRangeRec &range = bootState().DeviceData.MemoryRanges[Type];
    // The type doubles as the slot index, so a second entry of the same type replaces the first.
    range.MemoryRange = Type;
    range.MemoryStart = Address;
    // The end is exclusive: start 0x1000 with length 0x7000 gives 0x8000, and 0x7FFF is the last
    // address inside.
    range.MemoryEnd = Address + Length;
}

void RxBootInfo(const THIDPktData &RxPacketQ) {
    BootloaderState &state = bootState();
    copyReply(state.BootInfo, RxPacketQ);
    for (int entry = 0; entry < MemRangeCount; ++entry) {
        const int at = RegionEntryOffset + entry * RegionEntrySize;
        const uint8_t type = RxPacketQ[at];
        if (type != MemNone)
            SetMemoryRange(type, littleEndian32(RxPacketQ, at + 1),
                           littleEndian32(RxPacketQ, at + 5));
    }
    // This program only ever talks to PIC18 parts, whatever the reply says.
    state.DeviceData.PICFamily = PICFamilyType::ftPIC18;
    state.PICResponseReceived = true;
}

void RxExtBootInfo(const THIDPktData &RxPacketQ) {
    copyReply(bootState().ExtBootInfo, RxPacketQ);
    bootState().PICResponseReceived = true;
}

void RxData(const THIDPktData &RxPacketQ) {
    copyReply(bootState().GetDataReply, RxPacketQ);
    // GetData clears this flag before each request and reads GetDataReply once it is set, so the
    // copy has to come first.
    bootState().PICResponseReceived = true;
}

bool DispatchBootPacket(const THIDPktData &RxPacketQ) {
    switch (RxPacketQ[0]) {
    case QUERY_DEVICE:
        RxBootInfo(RxPacketQ);
        return true;
    case GET_DATA:
        RxData(RxPacketQ);
        return true;
    case QUERY_EXTENDED_INFO:
        RxExtBootInfo(RxPacketQ);
        return true;
    default:
        // PICResponseReceived stays as it was, so a wait in GetData carries on past such a packet.
        qCDebug(lcBoot, "packet %02X is not a reply; ignored", RxPacketQ[0]);
        return false;
    }
}
