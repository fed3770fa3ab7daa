#pragma once

#include "sim/VirtualDevice.h"

// A HID device that has nothing to do with the program, as a mouse or a keyboard plugged in
// beside the board: its IDs are in no device table, and it ignores what it is sent.
class StrangerDevice : public VirtualDevice {
  public:
    static constexpr uint16_t VendorId = 0x16C0;
    static constexpr uint16_t ProductId = 0x05DF;

    StrangerDevice() : VirtualDevice(VendorId, ProductId, QStringLiteral("stranger")) {}

  protected:
    void handleOutputReport(const QByteArray &) override {}
};
