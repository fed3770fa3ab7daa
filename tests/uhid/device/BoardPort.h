#pragma once

#include "BenchPort.h"
#include "UhidBridge.h"

#include <QString>

// One board of a rack on a USB port of its own, as uhid nodes, all created with the port as
// their phys, as a board and its bootloader share the port they are plugged into.
class BoardPort : public BenchPort {
  public:
    BoardPort(const QString &port, const QString &serial, int restartDelayMs,
              QObject *parent = nullptr);
    ~BoardPort() override;

  private:
    UhidBridge m_bridge;
};
