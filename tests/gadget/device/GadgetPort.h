#pragma once

#include "GadgetBridge.h"

#include "sim/VirtualBench.h"

#include <QObject>
#include <QString>

// One board of the test machine on a USB port of its own: its own bench (board and
// bootloader), its own serial number and its own USB device controller, whose root port the
// host names "N-1". The board and its bootloader are the one gadget on that controller,
// bound with the IDs of whichever is on the bench's bus. The trace tells which image each
// firmware pass left in this board's flash, so a test can tell the boards apart.
class GadgetPort : public QObject {
  public:
    // restartDelayMs: between one of the board's devices leaving the bus and the other
    // arriving; boards with different delays come back in another order than they left.
    GadgetPort(const QString &port, const QString &udc, const VirtualBoardConfig &config,
               int restartDelayMs, QObject *parent = nullptr);
    ~GadgetPort() override;

    const QString &port() const { return m_port; }
    VirtualBench &bench() { return m_bench; }

    // The user's hand: the board goes onto its port, or whatever is there comes out.
    void plug();
    void unplug();
    // The cable comes out once the board's bootloader has seen this many more reports (its
    // next firmware pass, in the middle).
    void pullDuringFirmwarePass(int reports);

  private:
    // "port 1-1:", which starts every line of the trace.
    QString tag() const { return QStringLiteral("port %1:").arg(m_port); }
    void traceReset();

    QString m_port;
    VirtualBench m_bench;
    GadgetBridge m_bridge;
    // What the bootloader was sent since the board entered it.
    int m_programReports = 0;
    int m_programBytes = 0;
};
