#include "HidApiScan.h"

#include "HidLog.h"

#include <algorithm>
#include <hidapi/hidapi.h>

std::vector<HidScanEntry> scanHidDevices(const std::function<bool(const QString &path)> &ready) {
    std::vector<HidScanEntry> entries;
    hid_device_info *list = hid_enumerate(0, 0);
    for (const hid_device_info *info = list; info != nullptr; info = info->next) {
        if (info->path == nullptr)
            continue;
        HidScanEntry entry{QString::fromUtf8(info->path), info->vendor_id, info->product_id};
        // One node can be listed once per top-level collection.
        const bool seen = std::any_of(entries.begin(), entries.end(),
                                      [&](const HidScanEntry &e) { return e.path == entry.path; });
        if (seen)
            continue;
        if (ready && !ready(entry.path)) {
            qCDebug(lcHid).noquote() << entry.path << "is not set up by udev yet";
            continue;
        }
        entries.push_back(entry);
    }
    hid_free_enumeration(list);
    return entries;
}
