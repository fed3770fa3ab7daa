#pragma once

#include "BenchPort.h"
#include "GadgetBridge.h"

#include <QString>

// One board of the test machine on a USB device controller of its own, whose root port the
// host names "N-1". The board and its bootloader are the one gadget on that controller,
// bound with the IDs of whichever is on the bench's bus.
class GadgetPort : public BenchPort {
  public:
    GadgetPort(const QString &port, const QString &udc, const VirtualBoardConfig &config,
               int restartDelayMs, QObject *parent = nullptr);
    ~GadgetPort() override;

  private:
    GadgetBridge m_bridge;
};
