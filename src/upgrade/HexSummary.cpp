#include "HexSummary.h"

void HexByteSpan::add(uint32_t address) {
    if (bytes == 0 || address < first)
        first = address;
    if (bytes == 0 || address > last)
        last = address;
    ++bytes;
}

uint64_t HexSummary::storedBytes() const {
    uint64_t total = 0;
    for (uint64_t bytes : regionBytes)
        total += bytes;
    return total;
}
