#pragma once

#include "HidScanDiff.h"

#include <QString>
#include <functional>
#include <vector>

// Every hidraw device hid_enumerate finds, one entry per node, in hidapi's order. A node
// that ready() turns down (not set up yet) is left for a later scan. Nothing is filtered
// on bus type, interface number or manufacturer: devices without a USB parent report bus
// 0, interface -1 and no manufacturer.
std::vector<HidScanEntry> scanHidDevices(const std::function<bool(const QString &path)> &ready);
