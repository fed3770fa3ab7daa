#include "HidPhysicalPort.h"

#include "HidLog.h"

#include <QFileInfo>
#include <libudev.h>
#include <memory>

namespace {
struct UdevDeleter {
    void operator()(udev *context) const { udev_unref(context); }
    void operator()(udev_device *device) const { udev_device_unref(device); }
};
using UdevContext = std::unique_ptr<udev, UdevDeleter>;
using UdevDevice = std::unique_ptr<udev_device, UdevDeleter>;

// Parents found with udev_device_get_parent_with_subsystem_devtype belong to the child and
// go with it, so their strings are copied before the child is released.
QString copyString(const char *text) { return text ? QString::fromUtf8(text) : QString(); }
} // namespace

QString hidrawPhysicalPort(const QString &devnode) {
    const UdevContext context(udev_new());
    if (!context)
        return {};
    const QByteArray sysname = QFileInfo(devnode).fileName().toUtf8();
    const UdevDevice node(
        udev_device_new_from_subsystem_sysname(context.get(), "hidraw", sysname.constData()));
    if (!node) {
        qCDebug(lcHid).noquote() << devnode << "is not in sysfs: its USB port is unknown";
        return {};
    }
    if (udev_device *usb =
            udev_device_get_parent_with_subsystem_devtype(node.get(), "usb", "usb_device"))
        return copyString(udev_device_get_sysname(usb));
    // The phys of a USB device names the host controller too ("usb-0000:00:14.0-2.3/input0"),
    // so it is taken only where there is no USB parent to name the port.
    if (udev_device *hid =
            udev_device_get_parent_with_subsystem_devtype(node.get(), "hid", nullptr))
        return copyString(udev_device_get_property_value(hid, "HID_PHYS"));
    return {};
}
