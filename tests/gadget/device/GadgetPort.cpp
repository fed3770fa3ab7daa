/*
 * Joins one port's virtual bench to a USB gadget for as long as the port exists.
 */
#include "GadgetPort.h"

#include "sim/VirtualHidController.h"

GadgetPort::GadgetPort(const QString &port, const QString &udc, const VirtualBoardConfig &config,
                       int restartDelayMs, QObject *parent)
    : BenchPort(port, config, restartDelayMs, parent),
      m_bridge(*bench().controller(), QStringLiteral("lumarek-") + port, udc) {
    m_bridge.setSerial(config.serial);
    attach(m_bridge);
}

// m_bridge is destroyed before the base class, so it is detached first.
GadgetPort::~GadgetPort() { detach(); }
