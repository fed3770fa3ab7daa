#pragma once

#include "BoardIds.h"
#include "CliOptions.h"
#include "CliOutput.h"
#include "DeviceWatch.h"
#include "ExitCode.h"

#include <QJsonObject>

// Every board and bootloader present: role, IDs, node, port, and for a board its serial
// number and firmware from the handshake; a device this user may not open is listed with
// the permission message. Exit status 3 when nothing is present, 4 when a device could
// not be opened for want of permission. --port, --device and --serial narrow the list (a
// serial number matches running boards only).
ExitCode runList(const BoardIds &ids, const CliOptions &options, CliOutput &output,
                 DeviceWatch &watch, QJsonObject &json);
