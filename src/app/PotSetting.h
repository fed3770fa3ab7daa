#pragma once

#include <QString>
#include <array>
#include <cstdint>

// The words of a charger's two digital potentiometers, which act in series. Element 0 is
// P0, element 1 is P1; both are sent high byte first, element 0 first.
using TPOTSetting = std::array<uint16_t, 2>;

// Potentiometer words for a charge current in mA (the callers keep it within 50..1000).
// Throws std::invalid_argument for a current that is not positive.
TPOTSetting CalculatePOTSetting(int value);

// "P1-P0", the form the Command Window shows.
QString POTSettingStr(const TPOTSetting &POTSetting);

// Nearest integer, halves to even, whatever the floating-point rounding mode.
double roundHalfEven(double x);
