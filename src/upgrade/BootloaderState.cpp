/*
 * Keeps the bootloader state as one file-local object; a reset assigns into it, so references from
 * bootState() stay valid.
 */
#include "BootloaderState.h"

namespace {
BootloaderState g_boot;
}

const std::array<QString, MemRangeCount> MemRangeNames = {
    QStringLiteral("None"),          QStringLiteral("Program"), QStringLiteral("EEPROM"),
    QStringLiteral("Configuration"), QStringLiteral("User ID"), QStringLiteral("Other"),
};

BootloaderState &bootState() { return g_boot; }

void resetBootState() { g_boot = BootloaderState{}; }
