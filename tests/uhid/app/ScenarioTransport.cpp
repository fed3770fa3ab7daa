#include "ScenarioTransport.h"

#include "shared/DeviceControl.h"
#include "shared/StrangerDevice.h"

#include "link/HidApiController.h"
#include "sim/VirtualBench.h"
#include "sim/VirtualBoard.h"
#include "sim/VirtualHidController.h"

#include <QTimer>

namespace {

// The bench in this process, as `lumarek --virtual-board` has it, on a clock ten times
// faster so that the handshake and the hand-off take little time. Its reports go at once:
// the pace of a USB frame, stretched tenfold against the program's clock, would outlast the
// program's reply time-outs.
class VirtualTransport : public ScenarioTransport {
  public:
    VirtualTransport() {
        m_bench.setReportIntervalMs(0);
        QObject::connect(&m_churn, &QTimer::timeout, [this] {
            VirtualHidController &bus = *m_bench.controller();
            bus.isPlugged(&m_stranger) ? bus.unplug(&m_stranger) : bus.plug(&m_stranger);
        });
    }

    QString name() const override { return QStringLiteral("virtual bench"); }
    HidController &controller() override { return *m_bench.controller(); }
    double timeScale() const override { return 0.1; }
    void plugBoard() override { m_bench.plugBoard(); }
    void unplugAll() override {
        m_bench.unplugBoard();
        m_bench.unplugBootloader();
    }
    void paceBoard(int ms) override { m_bench.board()->setReportIntervalMs(ms); }
    // In this process the stranger moves only while the program lets events run; each
    // move is cheap, so it moves at every chance.
    void startStrangerChurn() override { m_churn.start(1); }
    void stopStrangerChurn() override {
        m_churn.stop();
        m_bench.controller()->unplug(&m_stranger);
    }

  private:
    // Outlives the bench, whose controller may still list it.
    StrangerDevice m_stranger;
    VirtualBench m_bench;
    QTimer m_churn;
};

// The device program's board and bootloader in the test machine, through hidapi and udev
// as the installed program meets a real board. Real time: the devices keep their own clock.
class UhidTransport : public ScenarioTransport {
  public:
    QString name() const override { return QStringLiteral("hidapi on the test machine's devices"); }
    HidController &controller() override { return m_controller; }
    double timeScale() const override { return 1.0; }
    void plugBoard() override { deviceCommand(QStringLiteral("plug board")); }
    void unplugAll() override {
        deviceCommand(QStringLiteral("unplug board"));
        deviceCommand(QStringLiteral("unplug bootloader"));
    }
    void paceBoard(int ms) override { deviceCommand(QStringLiteral("pace board %1").arg(ms)); }
    // Each move costs the emulated machine the kernel's, udev's and the program's work for a
    // device coming or going: a stranger that stays too briefly is never seen.
    void startStrangerChurn() override { deviceCommand(QStringLiteral("churn stranger 500")); }
    void stopStrangerChurn() override { deviceCommand(QStringLiteral("churn stranger 0")); }

  private:
    HidApiController m_controller;
};

} // namespace

std::unique_ptr<ScenarioTransport> ScenarioTransport::fromEnvironment() {
    if (hasDeviceProgram())
        return std::make_unique<UhidTransport>();
    return std::make_unique<VirtualTransport>();
}
