#pragma once

#include <QString>

// The USB port a hidraw node (/dev/hidrawN) hangs off, as sysfs names its USB device
// ("1-2.3"). A device without a USB parent (a uhid device, say) gives its phys instead, the
// text it was created with. Empty when the node is unknown to sysfs.
QString hidrawPhysicalPort(const QString &devnode);
