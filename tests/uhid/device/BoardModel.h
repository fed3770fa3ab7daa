#pragma once

#include "Report.h"

#include <string>

// The charging board as far as the link needs it: identity replies, status, ACK for the
// charger commands, NAK for anything else, and the restart into the bootloader.
class BoardModel {
  public:
    static constexpr uint16_t VendorId = 0x1209;
    static constexpr uint16_t ProductId = 0x7A31;

    DeviceAnswer handle(const Report &output);

  private:
    static Report frame(uint8_t code, const std::vector<uint8_t> &payload);

    uint8_t m_status = 0x77; // both chargers shut down
};
