#pragma once

#include "Report.h"

// The PIC18 bootloader as far as the hand-off needs it: the device query, and the reset
// that sends it off the bus so the board comes back.
class BootloaderModel {
  public:
    static constexpr uint16_t VendorId = 0x04D8;
    static constexpr uint16_t ProductId = 0x003C;

    DeviceAnswer handle(const Report &output) const;
};
