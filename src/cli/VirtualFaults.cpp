/*
 * Applies the fault texts in order to the rack's simulated devices and stops at the first one it
 * rejects; those before it stay applied.
 */
#include "VirtualFaults.h"

#include "sim/VirtualBench.h"
#include "sim/VirtualBoard.h"
#include "sim/VirtualBootloader.h"
#include "sim/VirtualRack.h"

bool applyVirtualFaults(VirtualRack &rack, const QStringList &faults, QString &error) {
    for (const QString &fault : faults) {
        const QStringList parts = fault.split(QLatin1Char(':'));
        // A text without a colon, or a port without a bench, leaves this null, and ok then keeps
        // every branch below from using it.
        VirtualBench *bench = parts.size() >= 2 ? rack.benchOnPort(parts[0]) : nullptr;
        const QString kind = parts.value(1);
        bool ok = bench != nullptr;
        if (ok && kind == QLatin1String("bootloader-unplug") && parts.size() == 3) {
            // For PORT:bootloader-unplug:5 the count is 5. Without the third part this branch is
            // not taken and the text is rejected; a count that is no number clears ok.
            const int count = parts[2].toInt(&ok);
            bench->bootloader()->setUnplugAfterReports(count);
        } else if (ok && kind == QLatin1String("bootloader-silent")) {
            bench->bootloader()->setSilent(true);
        } else if (ok && kind == QLatin1String("board-silent")) {
            bench->board()->setSilent(true);
        } else if (ok && kind == QLatin1String("verify-corrupt")) {
            bench->bootloader()->setReplyFault(BootReplyFault::CorruptedData);
        } else if (ok && kind == QLatin1String("locked")) {
            bench->board()->setOpenRefused(true);
            bench->bootloader()->setOpenRefused(true);
        } else {
            ok = false;
        }
        if (!ok) {
            error = QStringLiteral("unknown virtual fault '%1'").arg(fault);
            return false;
        }
    }
    return true;
}
