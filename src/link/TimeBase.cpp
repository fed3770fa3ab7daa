/*
 * Scales program intervals by one process-wide factor; at 0.01, 20 ms rounds to 0 and is raised to
 * 1.
 */
#include "TimeBase.h"

#include <algorithm>
#include <cmath>

namespace {
double g_scale = 1.0;
}

double TimeBase::scale() { return g_scale; }

void TimeBase::setScale(double scale) { g_scale = scale > 0 ? scale : 1.0; }

int TimeBase::toReal(int programMs) {
    if (programMs <= 0)
        return programMs;
    return std::max(1, static_cast<int>(std::lround(programMs * g_scale)));
}
