#include "HidApiScan.h"

#include "HidLog.h"

#include <QByteArray>
#include <QList>
#include <algorithm>
#include <libudev.h>
#include <memory>

namespace {

struct UdevDeleter {
    void operator()(udev *u) const { udev_unref(u); }
    void operator()(udev_enumerate *e) const { udev_enumerate_unref(e); }
    void operator()(udev_device *d) const { udev_device_unref(d); }
};
template <typename T> using UdevPtr = std::unique_ptr<T, UdevDeleter>;

// The node's vendor and product from its HID parent's HID_ID ("bus:vendor:product" in
// hexadecimal) and the parent's sysfs name; false when the parent or the property is gone.
bool readHidId(udev_device *hidraw, HidScanEntry &entry) {
    udev_device *hid = udev_device_get_parent_with_subsystem_devtype(hidraw, "hid", nullptr);
    const char *id = hid ? udev_device_get_property_value(hid, "HID_ID") : nullptr;
    const char *sysname = hid ? udev_device_get_sysname(hid) : nullptr;
    if (id == nullptr || sysname == nullptr)
        return false;
    const QList<QByteArray> fields = QByteArray(id).split(':');
    if (fields.size() != 3)
        return false;
    bool busOk = false, vendorOk = false, productOk = false;
    fields[0].toUInt(&busOk, 16);
    const uint vendor = fields[1].toUInt(&vendorOk, 16);
    const uint product = fields[2].toUInt(&productOk, 16);
    if (!busOk || !vendorOk || !productOk || vendor > 0xFFFF || product > 0xFFFF)
        return false;
    entry.vendorId = uint16_t(vendor);
    entry.productId = uint16_t(product);
    // Copied now: the parent's strings go with the node's device object.
    entry.hidDevice = QString::fromUtf8(sysname);
    return true;
}

} // namespace

// Read through libudev rather than hid_enumerate: hidapi 0.13's walk dereferences a null
// uevent text when a node leaves the bus during it, which crashes the program whenever a
// device is unplugged while a scan runs. Here a node that leaves meanwhile is skipped.
std::vector<HidScanEntry> scanHidDevices(const std::function<bool(const QString &path)> &ready) {
    std::vector<HidScanEntry> entries;
    const UdevPtr<udev> context(udev_new());
    if (!context) {
        qCWarning(lcHid) << "udev is not available: no HID devices can be found";
        return entries;
    }
    const UdevPtr<udev_enumerate> walk(udev_enumerate_new(context.get()));
    if (!walk || udev_enumerate_add_match_subsystem(walk.get(), "hidraw") < 0 ||
        udev_enumerate_scan_devices(walk.get()) < 0)
        return entries;
    udev_list_entry *item = nullptr;
    udev_list_entry_foreach(item, udev_enumerate_get_list_entry(walk.get())) {
        const char *syspath = udev_list_entry_get_name(item);
        const UdevPtr<udev_device> hidraw(
            syspath ? udev_device_new_from_syspath(context.get(), syspath) : nullptr);
        const char *node = hidraw ? udev_device_get_devnode(hidraw.get()) : nullptr;
        HidScanEntry entry;
        if (node == nullptr || !readHidId(hidraw.get(), entry))
            continue;
        entry.path = QString::fromUtf8(node);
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
    return entries;
}
