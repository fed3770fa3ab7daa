/*
 * Gives one bench its serial and a bridge that presents its devices as uhid nodes.
 */
#include "BoardPort.h"

#include "sim/VirtualBoard.h"
#include "sim/VirtualBootloader.h"

namespace {
VirtualBoardConfig boardConfig(const QString &serial) {
    VirtualBoardConfig config;
    config.serial = serial;
    return config;
}
} // namespace

BoardPort::BoardPort(const QString &port, const QString &serial, int restartDelayMs,
                     QObject *parent)
    : BenchPort(port, boardConfig(serial), restartDelayMs, parent),
      m_bridge(*bench().controller(), UhidBridge::ReportIdHandling::Strip) {
    // A node takes phys and uniq when it is created, so both are set before attach.
    m_bridge.setPhys(port);
    m_bridge.setUniq(bench().board(), QStringLiteral("lumarek-board-") + port);
    m_bridge.setUniq(bench().bootloader(), QStringLiteral("lumarek-bootloader-") + port);
    attach(m_bridge);
}

// m_bridge is destroyed before the BenchPort base, so detach runs while it still exists.
BoardPort::~BoardPort() { detach(); }
