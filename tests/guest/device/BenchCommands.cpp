/*
 * Turns the words of one command line into an action on a bench or on a port looked up by name.
 * runBenchCommand picks the verb; plug and pace then settle the device, and the result tells the
 * caller whether the command was understood.
 */
#include "BenchCommands.h"

#include "BenchPort.h"

#include "sim/VirtualBench.h"
#include "sim/VirtualBoard.h"
#include "sim/VirtualBootloader.h"

#include <QCoreApplication>

namespace {

// The words board and bootloader mean the given bench; another name counts only when the lookup
// found its port.
bool plug(VirtualBench &bench, BenchPort *port, const QString &device, bool in) {
    if (device == QStringLiteral("board"))
        in ? bench.plugBoard() : bench.unplugBoard();
    else if (device == QStringLiteral("bootloader"))
        in ? bench.plugBootloader() : bench.unplugBootloader();
    else if (port)
        in ? port->plug() : port->unplug();
    else
        return false;
    return true;
}

bool pace(VirtualBench &bench, const QString &device, int ms) {
    if (device == QStringLiteral("board"))
        bench.board()->setReportIntervalMs(ms);
    else if (device == QStringLiteral("bootloader"))
        bench.bootloader()->setReportIntervalMs(ms);
    else
        return false;
    return true;
}

} // namespace

// words.value() gives an empty string past the end, so a short or empty list matches no verb or
// device, and a missing number reads as 0.
bool runBenchCommand(const QStringList &words, VirtualBench &bench,
                     const std::function<BenchPort *(const QString &port)> &portNamed) {
    const QString verb = words.value(0);
    const QString device = words.value(1);
    if (verb == QStringLiteral("plug") || verb == QStringLiteral("unplug"))
        return plug(bench, portNamed(device), device, verb == QStringLiteral("plug"));
    if (verb == QStringLiteral("pace"))
        return pace(bench, device, words.value(2).toInt());
    if (verb == QStringLiteral("pull")) {
        BenchPort *port = portNamed(device);
        if (port)
            port->pullDuringFirmwarePass(words.value(2).toInt());
        return port != nullptr;
    }
    if (verb == QStringLiteral("quit")) {
        QCoreApplication::quit();
        return true;
    }
    return false;
}
