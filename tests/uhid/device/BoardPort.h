#pragma once

#include "UhidBridge.h"

#include "sim/VirtualBench.h"

#include <QObject>
#include <QString>

// One board of a rack, on a USB port of its own: its own bench (board and bootloader), its
// own serial number, and its own uhid nodes, all created with the port as their phys, as a
// board and its bootloader share the port they are plugged into. Its trace tells which
// image each firmware pass left in this board's flash, so a test can tell the boards apart.
class BoardPort : public QObject {
  public:
    // restartDelayMs: between one of the board's devices leaving the bus and the other
    // arriving; boards with different delays come back in another order than they left.
    BoardPort(const QString &port, const QString &serial, int restartDelayMs,
              QObject *parent = nullptr);
    ~BoardPort() override;

    const QString &port() const { return m_port; }

    // The user's hand: the board goes onto its port, or whatever is there comes out.
    void plug();
    void unplug();
    // The cable comes out once the board's bootloader has seen this many more reports (its
    // next firmware pass, in the middle).
    void pullDuringFirmwarePass(int reports);

  private:
    // "port 1-1.2:", which starts every line of the trace.
    QString tag() const { return QStringLiteral("port %1:").arg(m_port); }
    void traceReset();

    QString m_port;
    VirtualBench m_bench;
    UhidBridge m_bridge;
    // What the bootloader was sent since the board entered it.
    int m_programReports = 0;
    int m_programBytes = 0;
};
