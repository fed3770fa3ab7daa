/*
 * Tallies the data bytes of a HEX file by memory region, or as outside, without touching the
 * image. Address records set the base for the data records after them, and each data byte's
 * address then goes through regionOf, which relies on MapHexAddress and the regions held in
 * bootState(). Checksums are not compared, hence the need for an earlier successful import.
 */
#include "HexSummary.h"

#include "PICUpgradeUtils.h"

#include <QIODevice>

namespace {

bool hexByteAt(const QByteArray &line, int at, uint8_t &value) {
    bool ok = false;
    value = uint8_t(line.mid(at, 2).toUInt(&ok, 16));
    return ok;
}

// The region slot that receives a HEX address, as the import's mapping decides.
int regionOf(uint32_t address) {
    // MapHexAddress leaves the image index in HexBufferPtr; the import skips index 0, so such a
    // byte counts as outside here too.
    if (!MapHexAddress(address) || bootState().HexBufferPtr == 0)
        return MemNone;
    const BootloaderState &state = bootState();
    for (int slot = MemProgram; slot <= MemConfig; ++slot) {
        const MemoryRangeRec &range = state.DeviceData.MemoryRanges[size_t(slot)];
        if (range.MemoryRange == slot && address >= range.MemoryStart && address < range.MemoryEnd)
            return slot;
    }
    return MemNone;
}

} // namespace

HexSummary SummariseHexFile(QIODevice &F) {
    HexSummary summary;
    uint32_t base = 0;
    // Every lookup through MapHexAddress overwrites this shared index, so it is put back at the
    // end.
    const uint32_t savedPointer = bootState().HexBufferPtr;
    while (!F.atEnd()) {
        const QByteArray line = F.readLine().trimmed();
        uint8_t count = 0, high = 0, low = 0, type = 0;
        if (line.size() < 11 || line[0] != ':' || !hexByteAt(line, 1, count) ||
            !hexByteAt(line, 3, high) || !hexByteAt(line, 5, low) || !hexByteAt(line, 7, type))
            continue;
        if (type == 0x02 || type == 0x04) {
            const uint32_t value = line.mid(9, 4).toUInt(nullptr, 16);
            // A value of 0x0800 gives base 0x8000 for type 02 and 0x08000000 for type 04.
            base = type == 0x02 ? value * 16 : value * 65536;
            continue;
        }
        if (type != 0x00)
            continue;
        const uint32_t start = base + (uint32_t(high) << 8 | low);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t address = start + i;
            const int slot = regionOf(address);
            if (slot != MemNone) {
                ++summary.regionBytes[size_t(slot)];
                continue;
            }
            // The first outside byte seeds both bounds, so the counter must be raised after these
            // tests.
            if (summary.outsideBytes == 0 || address < summary.outsideFirst)
                summary.outsideFirst = address;
            if (summary.outsideBytes == 0 || address > summary.outsideLast)
                summary.outsideLast = address;
            ++summary.outsideBytes;
        }
    }
    bootState().HexBufferPtr = savedPointer;
    F.close();
    return summary;
}
