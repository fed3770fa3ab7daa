#pragma once

#include "CliOptions.h"

#include <QString>
#include <cstdint>
#include <optional>

// The board's USB IDs: from the INI file the main program reads (same file, same keys, same
// integer texts), each overridden by --vid / --pid.
struct BoardIds {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    // No board entry: the INI file names no product ID and none was given.
    bool configured = false;
    QString iniFile;
};

// nullopt with error set when the INI file holds a text that is not an integer.
std::optional<BoardIds> boardIds(const CliOptions &options, QString &error);
