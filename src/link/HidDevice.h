#pragma once

#include <QString>
#include <cstdint>

// One USB HID device as the controller hands it out. The controller owns the object; the
// program only holds pointers to it while the device is present.
struct HidAttributes {
    uint16_t VendorID = 0;
    uint16_t ProductID = 0;
};

class HidDevice {
  public:
    virtual ~HidDevice() = default;

    virtual HidAttributes Attributes() const = 0;
    // Bytes of one output report including the leading report ID (65 for 64 data bytes).
    virtual int OutputReportByteLength() const = 0;
    // Writes one whole output report; data[0] is the report ID. False when the write failed.
    virtual bool WriteFile(const uint8_t *data, int toWrite) = 0;
    // Where the device lives (hidraw node or virtual name), for messages and the log.
    virtual QString path() const = 0;
    // The USB port the device is plugged into, as sysfs names it ("1-2.3"), or the phys of a
    // device without a USB parent; empty when unknown. A board and its bootloader share it,
    // so it is what follows one physical board through a firmware update.
    virtual QString physicalPort() const { return {}; }
};
