/*
 * Compares two scans in both directions: entries found only in the old one were unplugged, those
 * found only in the new one arrived.
 */
#include "HidScanDiff.h"

#include <algorithm>

namespace {
// Compares path and both IDs, so a path with changed IDs lands in both lists.
bool contains(const std::vector<HidScanEntry> &entries, const HidScanEntry &entry) {
    return std::find(entries.begin(), entries.end(), entry) != entries.end();
}
} // namespace

HidScanDiff diffHidScans(const std::vector<HidScanEntry> &previous,
                         const std::vector<HidScanEntry> &current) {
    HidScanDiff diff;
    for (const HidScanEntry &entry : previous) {
        if (!contains(current, entry))
            diff.unplugged.push_back(entry);
    }
    for (const HidScanEntry &entry : current) {
        if (!contains(previous, entry))
            diff.arrived.push_back(entry);
    }
    return diff;
}
