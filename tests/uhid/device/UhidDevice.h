#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One HID device presented to the kernel through /dev/uhid: 64-byte input and output
// reports without report IDs, as the board and its bootloader have.
class UhidDevice {
  public:
    struct Identity {
        std::string name;
        std::string uniq; // lets a script find the hidraw node (HID_UNIQ in its uevent)
        uint16_t vendorId;
        uint16_t productId;
        // Where the device is plugged in, as the kernel reports it (HID_PHYS, HIDIOCGRAWPHYS).
        std::string phys = "lumarek-uhid";
    };

    // Comes onto the bus at once; throws std::runtime_error when /dev/uhid refuses.
    explicit UhidDevice(const Identity &identity);
    // Leaves the bus.
    ~UhidDevice();
    UhidDevice(const UhidDevice &) = delete;
    UhidDevice &operator=(const UhidDevice &) = delete;

    const Identity &identity() const { return m_identity; }
    // Readable when the kernel has events for the device.
    int fd() const { return m_fd; }

    bool sendInput(const uint8_t *data, std::size_t size);

    // Reads every pending event from the kernel and returns the output reports the host
    // wrote, in order and as they came (with the host's report ID byte first).
    std::vector<std::vector<uint8_t>> readOutputs();

  private:
    void answerReportRequest(uint32_t type, uint32_t id);

    Identity m_identity;
    int m_fd = -1;
};
