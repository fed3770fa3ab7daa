#pragma once

#include <QString>
#include <cstdint>
#include <vector>

// One device seen by a scan. The hidraw path identifies it; a path that comes back with
// other IDs is another device.
struct HidScanEntry {
    QString path;
    uint16_t vendorId = 0;
    uint16_t productId = 0;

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
