#pragma once

#include "HidScanDiff.h"

#include <QString>
#include <functional>
#include <vector>

// Every hidraw device udev lists, one entry per node, in udev's order, with the vendor, the
// product and the sysfs name of its HID device. A node that ready() turns down (not set up yet) is
// left for a later scan, and one that leaves the bus during the scan is skipped. Nothing is
// filtered on bus type, interface number or manufacturer.
std::vector<HidScanEntry> scanHidDevices(const std::function<bool(const QString &path)> &ready);
