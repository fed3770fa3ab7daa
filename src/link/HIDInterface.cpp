/*
 * Keeps the table of known USB device kinds and converts the configuration's ID texts to numbers.
 * StrToInt() picks the number base from the prefix, and the helpers throw ConversionError for a
 * malformed or oversized text. AddHIDDevice() stores both the text and the 16-bit value, and
 * lookups and updates compare the numeric vendor and product.
 */
#include "HIDInterface.h"

#include <QLoggingCategory>
#include <cstdint>
#include <limits>

Q_LOGGING_CATEGORY(lcDeviceTable, "lumarek.link.devices", QtInfoMsg)

namespace {

[[noreturn]] void throwNotAnInteger(const QString &text) {
    throw ConversionError(
        QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
}

int hexDigit(QChar c) {
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

// Up to 32 bits of hexadecimal; like the platform's conversion, the top bit gives a
// negative number.
int hexValue(const QString &text, QStringView digits) {
    // A bare "$" or "0x" ends up here. The error quotes the whole text, not just the digits.
    if (digits.isEmpty())
        throwNotAnInteger(text);
    uint64_t value = 0;
    for (QChar c : digits) {
        const int digit = hexDigit(c);
        if (digit < 0)
            throwNotAnInteger(text);
        value = value * 16 + static_cast<uint64_t>(digit);
        // Checked after each digit, so the 64-bit value cannot overflow however long the text is.
        if (value > std::numeric_limits<uint32_t>::max())
            throwNotAnInteger(text);
    }
    // "$FFFFFFFF" gives -1.
    return static_cast<int>(static_cast<uint32_t>(value));
}

int decimalValue(const QString &text) {
    QStringView digits(text);
    const bool negative = digits.startsWith(u'-');
    if (negative || digits.startsWith(u'+'))
        digits = digits.mid(1);
    if (digits.isEmpty())
        throwNotAnInteger(text);
    // The negative side reaches one further: "-2147483648" is accepted, while "2147483648" throws.
    const int64_t limit = negative ? -static_cast<int64_t>(std::numeric_limits<int>::min())
                                   : std::numeric_limits<int>::max();
    int64_t value = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            throwNotAnInteger(text);
        value = value * 10 + (c.unicode() - u'0');
        if (value > limit)
            throwNotAnInteger(text);
    }
    return static_cast<int>(negative ? -value : value);
}

} // namespace

// "$4D8", "0x4D8" and "1240" all give 1240. A sign is accepted only before decimal digits, so
// "-$10" throws.
int StrToInt(const QString &text) {
    if (text.startsWith(u'$'))
        return hexValue(text, QStringView(text).mid(1));
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        return hexValue(text, QStringView(text).mid(2));
    return decimalValue(text);
}

void HIDDeviceTable::InitHIDDeviceList() {
    HIDDeviceList.clear();
    AddHIDDevice(QStringLiteral("1240"), QStringLiteral("60"), BootloaderInfo);
}

int HIDDeviceTable::AddHIDDevice(const QString &VIDStr, const QString &PIDStr,
                                 const QString &Info) {
    THIDInfo entry;
    // Only the low 16 bits are kept. Both conversions run before the push, so a bad text leaves
    // the table unchanged.
    entry.VID = static_cast<uint16_t>(StrToInt(VIDStr));
    entry.PID = static_cast<uint16_t>(StrToInt(PIDStr));
    entry.VIDStr = VIDStr;
    entry.PIDStr = PIDStr;
    entry.Info = Info;
    // Decided by the vendor text as written, not by its numeric value.
    entry.BootLoader = VIDStr == QLatin1String("1240");
    HIDDeviceList.push_back(entry);
    qCDebug(lcDeviceTable).nospace() << "device kind " << Info << ": vendor 0x" << Qt::hex
                                     << entry.VID << ", product 0x" << entry.PID;
    return static_cast<int>(HIDDeviceList.size()) - 1;
}

bool HIDDeviceTable::FindHIDDevice(const HidDevice *HidDev, THIDInfo &Info) const {
    if (!HidDev)
        return false;
    const HidAttributes attributes = HidDev->Attributes();
    for (const THIDInfo &entry : HIDDeviceList) {
        // Copied before the comparison, so after a failed search Info holds the last entry of the
        // table; callers must go by the return value.
        Info = entry;
        if (entry.VID == attributes.VendorID && entry.PID == attributes.ProductID)
            return true;
    }
    return false;
}

void HIDDeviceTable::UpdateHIDDevice(const THIDInfo &Info) {
    for (THIDInfo &entry : HIDDeviceList) {
        if (entry.VID == Info.VID && entry.PID == Info.PID) {
            entry = Info;
            return;
        }
    }
}
