/*
 * Runs the reset command in this process on a virtual bootloader that reports no port, once with a
 * bootloader that leaves and once with one that stays. Both runs share a helper, which resets the
 * global link and boot state before and after the job.
 */
#include "CliRun.h"
#include "VirtualJob.h"

#include "link/SerialProcesses.h"
#include "link/TimeBase.h"
#include "sim/VirtualBench.h"
#include "sim/VirtualBootloader.h"
#include "sim/VirtualRack.h"
#include "upgrade/PICUpgradeUtils.h"

#include <QCoreApplication>

// reset on a bootloader whose port is unknown: success only when the bootloader has left.
namespace {

BoardResult resetOnUnknownPort(bool bootloaderLeaves) {
    resetLinkState();
    resetBootState();
    TimeBase::setScale(1.0);
    VirtualRack rack(1);
    rack.setReportIntervalMs(0);
    VirtualBench *bench = rack.bench(1);
    // An empty port means that the device can't be recognised by where it is plugged in.
    bench->setPhysicalPort(QString());
    bench->unplugBoard();
    bench->plugBootloader();
    // Cuts every receiver off the signal, so the reset request has no effect on the bench and the
    // bootloader stays plugged in.
    if (!bootloaderLeaves)
        QObject::disconnect(bench->bootloader(), &VirtualBootloader::resetRequested, nullptr,
                            nullptr);

    CliOptions options;
    options.command = QStringLiteral("reset");
    options.quiet = true;
    // Keeps the wait for a bootloader that never leaves short.
    options.timeoutMs = 300;
    const BoardResult result = runVirtualJob(rack, options);
    QCoreApplication::processEvents();
    resetLinkState();
    resetBootState();
    return result;
}

TEST(ResetOnUnknownPort, SucceedsOnlyWhenTheBootloaderLeft) {
    const BoardResult left = resetOnUnknownPort(true);
    EXPECT_EQ(left.code, ExitCode::Ok) << left.message.toStdString();

    const BoardResult stayed = resetOnUnknownPort(false);
    // The request was sent in both runs; what differs is whether the device went away.
    EXPECT_EQ(stayed.code, ExitCode::DeviceFault) << stayed.message.toStdString();
    EXPECT_TRUE(stayed.message.contains("did not leave")) << stayed.message.toStdString();
}

} // namespace
