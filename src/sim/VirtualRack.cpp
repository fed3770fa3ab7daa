/*
 * Builds a row of virtual benches around one shared HID controller, giving each bench its own
 * serial number and port and plugging its board while the rack is constructed. Callers count
 * boards from 1, the vector from 0, and bench() translates between the two. The setters pass one
 * value on to the benches that were built.
 */
#include "VirtualRack.h"

#include "VirtualBootloader.h"
#include "VirtualHidController.h"

#include <algorithm>

VirtualRack::VirtualRack(int count, uint16_t boardVid, uint16_t boardPid, QObject *parent)
    : QObject(parent), m_controller(std::make_unique<VirtualHidController>()) {
    // A count of 0 still gives one board, and 20 gives 16.
    count = std::clamp(count, 1, MaxBoards);
    for (int index = 1; index <= count; ++index) {
        VirtualBoardConfig config;
        config.serial = serialOf(index);
        // A flasher reads nothing of the text lines; they only cost reports.
        config.textLines = false;
        auto bench =
            std::make_unique<VirtualBench>(config, boardVid, boardPid, nullptr, m_controller.get());
        bench->setPhysicalPort(portOf(index));
        bench->plugBoard();
        m_benches.push_back(std::move(bench));
    }
}

// The benches leave the bus before the controller goes.
VirtualRack::~VirtualRack() { m_benches.clear(); }

QString VirtualRack::portOf(int index) { return QStringLiteral("1-2.%1").arg(index); }

QString VirtualRack::serialOf(int index) {
    // Zeros fill the number up to six digits: index 16 gives 136 and so VB000136.
    return QStringLiteral("VB%1").arg(120 + index, 6, 10, QLatin1Char('0'));
}

VirtualBench *VirtualRack::bench(int index) const {
    if (index < 1 || index > count())
        return nullptr;
    return m_benches[size_t(index - 1)].get();
}

void VirtualRack::setReportIntervalMs(int ms) {
    for (const auto &bench : m_benches)
        bench->setReportIntervalMs(ms);
}

void VirtualRack::setEraseTimeMs(int ms) {
    for (const auto &bench : m_benches)
        bench->bootloader()->setEraseTimeMs(ms);
}
