#pragma once

#include "Report.h"

#include <cstdint>
#include <optional>
#include <string>

// One HID device presented to the kernel through /dev/uhid: 64-byte input and output
// reports without report IDs, as the board and its bootloader have.
class UhidDevice {
  public:
    struct Identity {
        std::string name;
        std::string uniq; // lets a script find the hidraw node (HID_UNIQ in its uevent)
        uint16_t vendorId;
        uint16_t productId;
    };

    // Comes onto the bus at once; throws std::runtime_error when /dev/uhid refuses.
    explicit UhidDevice(const Identity &identity);
    // Leaves the bus.
    ~UhidDevice();
    UhidDevice(const UhidDevice &) = delete;
    UhidDevice &operator=(const UhidDevice &) = delete;

    const Identity &identity() const { return m_identity; }
    int fd() const { return m_fd; }

    bool sendInput(const Report &report);

    // Reads one event from the kernel. Returns the output report the host wrote, as it came
    // (the host's report ID byte 0 first), or nothing for any other event.
    std::optional<std::vector<uint8_t>> readOutput();

  private:
    void answerReportRequest(uint32_t type, uint32_t id);

    Identity m_identity;
    int m_fd = -1;
};
