#pragma once

#include <algorithm>
#include <vector>

// The middle of a benchmark's runs (the upper one of an even count): one slow run of a busy
// machine does not move it.
inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
