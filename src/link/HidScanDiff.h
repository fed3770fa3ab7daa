#pragma once

#include <QString>
#include <cstdint>
#include <vector>

// One device seen by a scan. The kernel hands a freed hidraw node to the next device, so the
// path alone never identifies one: the HID device's sysfs name ("0003:1209:7A31.0003") ends
// in a number that the kernel gives once per enumeration, and a node that comes back under
// another name, or with other IDs, is another device.
struct HidScanEntry {
    QString path;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    QString hidDevice;

    bool operator==(const HidScanEntry &) const = default;
};

struct HidScanDiff {
    std::vector<HidScanEntry> unplugged; // in the previous scan's order
    std::vector<HidScanEntry> arrived;   // in the new scan's order

    bool empty() const { return unplugged.empty() && arrived.empty(); }
};

// What changed between two scans.
HidScanDiff diffHidScans(const std::vector<HidScanEntry> &previous,
                         const std::vector<HidScanEntry> &current);
