#pragma once

#include "BootloaderState.h"

#include <QString>
#include <array>
#include <cstdint>

class QIODevice;

// Data bytes of a HEX file that share a fate, with the lowest and highest HEX address among
// them.
struct HexByteSpan {
    uint64_t bytes = 0;
    uint32_t first = 0;
    uint32_t last = 0;

    void add(uint32_t address);
};

// What a HEX import did with the file's data bytes, counted as the import stores them, so the
// user sees what a flash will write before anything is erased.
struct HexSummary {
    // Image bytes that hold a byte of the file, by the region type that placed them; an image
    // byte the file writes twice counts once.
    std::array<uint64_t, MemRangeCount> regionBytes{};
    // Every data byte of the file, as the records give them.
    uint64_t fileBytes = 0;
    // Bytes in no region that receives data: dropped.
    HexByteSpan outside;
    // Bytes inside a region that have no place in the image (a region starting at address 0,
    // or an index past the image): dropped. unplacedSlot is the region of the first of them.
    HexByteSpan unplaced;
    int unplacedSlot = MemNone;
    // Bytes whose address an earlier record of the file already wrote; the later one is kept.
    HexByteSpan rewritten;
    // The line the import stopped at with an error (0: none), and that error.
    int errorLine = 0;
    QString error;

    uint64_t storedBytes() const;
};

// Reads a whole HEX file as the import reads it, with no region known and nothing stored:
// its syntax, its data bytes (outside), and the addresses written twice (rewritten). For
// checking a file before any device is touched. Closes the file.
HexSummary ScanHexFile(QIODevice &F);
