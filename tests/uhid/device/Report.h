#pragma once

#include <array>
#include <cstdint>
#include <vector>

// One 64-byte report as the board and its bootloader send and receive them.
using Report = std::array<uint8_t, 64>;

// What a device does with one output report: the input reports it answers with, and
// whether it then leaves the bus (the board restarting into its bootloader, or back).
struct DeviceAnswer {
    std::vector<Report> replies;
    bool leaveBus = false;
};
