#pragma once

#include "BootloaderState.h"

#include <QString>
#include <array>
#include <cstdint>

class QIODevice;

// Where the data bytes of a HEX file land in the regions the bootloader reported, so the
// user sees what a flash will write before anything is erased.
struct HexSummary {
    // Bytes that the import places, by region type (slots MemProgram, MemEEPROM, MemConfig).
    std::array<uint64_t, MemRangeCount> regionBytes{};
    // Bytes that lie outside every region that receives data; the import drops them.
    uint64_t outsideBytes = 0;
    // Lowest and highest address of those bytes (valid when outsideBytes > 0).
    uint32_t outsideFirst = 0;
    uint32_t outsideLast = 0;
};

// Reads a HEX file that has already been imported successfully (the same regions and
// bytes-per-address settings apply); lines it cannot read are passed over.
HexSummary SummariseHexFile(QIODevice &F);
