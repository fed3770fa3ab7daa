#pragma once

#include "upgrade/BootloaderState.h"

#include <QString>
#include <cstdint>

// Addresses as this program's messages write them: 0x0000ABCD, and a span first..last.
QString addressText(uint64_t address);
QString spanText(uint64_t first, uint64_t last);
// The bytes a region of the bootloader's memory holds: its start to the byte before its end.
QString regionSpanText(const MemoryRangeRec &range);
