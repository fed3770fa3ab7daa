#pragma once

#include "sim/VirtualBench.h"

#include <QObject>
#include <QString>

class HidControllerEvents;

// One board of the test machine on a USB port of its own: its own bench (board and
// bootloader) and serial number, whichever way the kernel is shown its devices (the port's
// bridge, which the derived port owns). Its trace tells which image each firmware pass left
// in this board's flash, so a test can tell the boards apart.
class BenchPort : public QObject {
  public:
    const QString &port() const { return m_port; }
    VirtualBench &bench() { return m_bench; }

    // The user's hand: the board goes onto its port, or whatever is there comes out.
    void plug();
    void unplug();
    // The cable comes out once the board's bootloader has seen this many more reports (its
    // next firmware pass, in the middle).
    void pullDuringFirmwarePass(int reports);

  protected:
    // restartDelayMs: between one of the board's devices leaving the bus and the other
    // arriving; boards with different delays come back in another order than they left.
    BenchPort(const QString &port, const VirtualBoardConfig &config, int restartDelayMs,
              QObject *parent = nullptr);
    ~BenchPort() override;

    // The bench's devices go to the kernel through this bridge from now on.
    void attach(HidControllerEvents &bridge);
    // Before the bridge goes: the bench tells it nothing more.
    void detach();

  private:
    // "port 1-1.2:", which starts every line of the trace.
    QString tag() const { return QStringLiteral("port %1:").arg(m_port); }
    void traceReset();

    QString m_port;
    VirtualBench m_bench;
    // What the bootloader was sent since the board entered it.
    int m_programReports = 0;
    int m_programBytes = 0;
};
