#pragma once

#include <QString>
#include <cstdint>

// One progress line that fits in columns - 1 characters (a terminal wraps a line that fills
// its last column): the label, a bar as wide as the room left, the blocks and the time. With
// no blocks to count (total 0) a marker moves along the bar at tick.
QString progressBarText(const QString &label, uint32_t done, uint32_t total, double seconds,
                        int columns, int tick);

// The width of the terminal on standard error, or 80 when it does not say.
int terminalColumns();
