#pragma once

#include "HidDevice.h"

#include <QString>
#include <cstdint>
#include <stdexcept>
#include <vector>

// One known USB device kind. Info decides the role: "Bootloader" or the board's name.
struct THIDInfo {
    uint16_t PID = 0;
    uint16_t VID = 0;
    QString PIDStr;
    QString VIDStr;
    QString Info;
    bool InitDone = false;
    bool BootLoader = false;
};

inline const QString BootloaderInfo = QStringLiteral("Bootloader");
inline const QString BoardInfo = QStringLiteral("Riva VuRA Ruvuzor");

// Raised when an INI text is not an integer, with the platform's wording.
class ConversionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Integer text as the configuration accepts it: decimal, or hexadecimal after "$" or "0x".
int StrToInt(const QString &text);

struct HIDDeviceTable {
    std::vector<THIDInfo> HIDDeviceList;

    // Empties the table and adds the built-in bootloader entry ("1240", "60").
    void InitHIDDeviceList();
    // Throws ConversionError for a text that is not an integer. Returns the new index.
    int AddHIDDevice(const QString &VIDStr, const QString &PIDStr, const QString &Info);
    // First entry matching the device's vendor and product; Info is written by the call.
    bool FindHIDDevice(const HidDevice *HidDev, THIDInfo &Info) const;
    // Replaces the first entry with Info's VID and PID; nothing when there is none.
    void UpdateHIDDevice(const THIDInfo &Info);
};
