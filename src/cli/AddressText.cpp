/*
 * Formats addresses as 0x and at least eight upper-case hex digits, alone or as inclusive spans.
 */
#include "AddressText.h"

QString addressText(uint64_t address) {
    // toUpper also raises the prefix's x, so that is put back.
    return QStringLiteral("0x%1")
        .arg(address, 8, 16, QLatin1Char('0'))
        .toUpper()
        .replace(QLatin1String("0X"), QLatin1String("0x"));
}

QString spanText(uint64_t first, uint64_t last) {
    return QStringLiteral("%1..%2").arg(addressText(first), addressText(last));
}

QString regionSpanText(const MemoryRangeRec &range) {
    return spanText(range.MemoryStart, uint64_t(range.MemoryEnd) - 1);
}
