#pragma once

#include "upgrade/BootloaderState.h"

#include <QStringList>

// The console text of the two device-information commands, built from the stored replies.
namespace DeviceInfoText {
// From a QUERY_DEVICE reply: heading, the three values, the regions of type 1 to 4 in reply
// order, and a closing line of one space.
QStringList deviceInfoLines(const TBootPacket &BootInfo);
// From a QUERY_EXTENDED_INFO reply: heading, five values and the fourteen mask lines.
QStringList extendedDeviceInfoLines(const TBootPacket &ExtBootInfo);
} // namespace DeviceInfoText
