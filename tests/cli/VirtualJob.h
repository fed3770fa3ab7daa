#pragma once

#include "cli/BoardIds.h"
#include "cli/BoardJob.h"
#include "cli/CliOptions.h"
#include "cli/CliOutput.h"
#include "cli/DeviceWatch.h"
#include "sim/VirtualBench.h"
#include "sim/VirtualHidController.h"
#include "sim/VirtualRack.h"

#include <gtest/gtest.h>

// One command of lumarek-flash run in this process on the rack, as the program runs it: the
// board job with the virtual boards' IDs, its device watch, and quiet output.
inline BoardResult runVirtualJob(VirtualRack &rack, const CliOptions &options) {
    BoardIds ids;
    ids.vendorId = VirtualBench::DefaultBoardVendorId;
    ids.productId = VirtualBench::DefaultBoardProductId;
    ids.configured = true;
    CliOutput output(true, false, false);
    DeviceWatch watch(*rack.controller(), ids.vendorId, ids.productId);
    EXPECT_TRUE(watch.start());
    return BoardJob(options, ids, output, watch).run();
}
