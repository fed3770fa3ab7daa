#include "PotSetting.h"

#include <cmath>
#include <stdexcept>

namespace {
// Each potentiometer spans 10000 at its full-scale word 256.
constexpr double FullScale = 10000.0;
constexpr double Step = 39.0625;
constexpr uint16_t FullScaleWord = 256;

// The board takes the low 16 bits of the word, as a Word assignment would.
uint16_t toWord(double rounded) {
    return static_cast<uint16_t>(static_cast<int64_t>(rounded) & 0xFFFF);
}
} // namespace

double roundHalfEven(double x) {
    const double lower = std::floor(x);
    const double fraction = x - lower;
    if (fraction > 0.5)
        return lower + 1.0;
    if (fraction < 0.5)
        return lower;
    return std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1.0;
}

TPOTSetting CalculatePOTSetting(int value) {
    if (value <= 0)
        throw std::invalid_argument("The charging current must be above 0 mA");
    // The wanted resistance is worked out in extended precision, then kept as a double, so
    // the words match those the board's makers computed.
    const double R = static_cast<double>((1000.0L / value) * 1000.0L);
    TPOTSetting result{};
    if (R >= FullScale) {
        result[1] = FullScaleWord;
        result[0] = toWord(roundHalfEven((R - FullScale) / Step));
    } else {
        result[1] = toWord(roundHalfEven(R / Step));
        result[0] = 0;
    }
    return result;
}

QString POTSettingStr(const TPOTSetting &POTSetting) {
    return QString::number(POTSetting[1]) + QLatin1Char('-') + QString::number(POTSetting[0]);
}
