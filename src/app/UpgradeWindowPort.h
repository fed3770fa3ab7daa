#pragma once

#include "link/SerialProcesses.h"

// What the main window needs of the firmware upgrade window during the bootloader hand-off.
class UpgradeWindowPort {
  public:
    virtual ~UpgradeWindowPort() = default;

    // Shows the window modally; returns when it has closed.
    virtual int ShowModal() = 0;
    // True from ShowModal until the window has closed.
    virtual bool isShown() const = 0;
    // Closes the window (the bootloader left the bus); ends ShowModal.
    virtual void CloseWindow() = 0;
    // One 64-byte bootloader packet, in the order received.
    virtual void GetHIDPacket(const THIDPktData &RxPacketQ) = 0;
};
