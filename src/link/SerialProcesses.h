#pragma once

#include "HIDInterface.h"
#include "HidDevice.h"
#include "RxQueue.h"

#include <QString>
#include <array>
#include <cstdint>
#include <initializer_list>

// Board packets are built in this buffer; position 0 is not part of a payload.
using TPacketBuffer = std::array<uint8_t, 8193>;
// One 64-byte bootloader packet (positions 0..63) as handed to the upgrade window.
using THIDPktData = std::array<uint8_t, 65>;

// Parser state between calls of the receive handler.
struct ParserState {
    bool InPacket = false;
    bool HeaderFound = false;
    bool HeaderComplete = false;
    uint8_t RxCommand = 0;
    uint8_t RxLength = 0;
    QString DebugLine;
};

// Connection handshake flags; BoardIdentified also gates switching a charger.
struct HandshakeFlags {
    bool BoardIdentified = false;
    bool SerialNumberReceived = false;
    bool FirmwareVerReceived = false;
    bool APILevelReceived = false;
};

// The device link's process-wide state. The program has exactly one (linkState()); tests
// start each case from a fresh one with resetLinkState().
struct LinkState {
    RxQueueState rx;
    ParserState parser;
    HandshakeFlags handshake;
    HIDDeviceTable devices;
    // The device the next SendReport writes to; each sender sets it just before sending.
    HidDevice *CurrentHID = nullptr;
    HidDevice *BootLoaderHID = nullptr;
    // While set, input reports are announced as bootloader packets, not board replies.
    bool BootLoaderMode = false;
};

LinkState &linkState();
void resetLinkState();

// Empties the receive queue and leaves bootloader mode (the main window's first showing).
void InitRxQueue(int Size);

// Frames payload positions 1..Len as FF FF Command Len payload FE. On return Len is the
// count that SendReport must be given (packet plus two zero positions).
TPacketBuffer BuildPacket(uint8_t &Len, uint8_t Command, const TPacketBuffer &Payload);

// Writes one output report (ReportID, then Data[0..Count]) to CurrentHID, zero-padded to
// the device's report length, and clears CurrentHID whatever the outcome.
bool SendReport(const TPacketBuffer &Data, int Count, uint8_t ReportID);

// The calling order every board command follows: CurrentHID := device; stop when there is
// none; frame the payload; send. The write's result is what SendReport returned.
bool sendBoardCommand(HidDevice *device, uint8_t command, std::initializer_list<uint8_t> payload);
