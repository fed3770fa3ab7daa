#include "ScenarioTransport.h"

#include "shared/DeviceControl.h"

#include "link/HidApiController.h"
#include "sim/VirtualBench.h"
#include "sim/VirtualHidController.h"

namespace {

// The bench in this process, as `lumarek --virtual-board` has it, on a clock ten times
// faster so that the handshake and the hand-off take little time. Its reports go at once:
// the pace of a USB frame, stretched tenfold against the program's clock, would outlast the
// program's reply time-outs.
class VirtualTransport : public ScenarioTransport {
  public:
    VirtualTransport() { m_bench.setReportIntervalMs(0); }

    QString name() const override { return QStringLiteral("virtual bench"); }
    HidController &controller() override { return *m_bench.controller(); }
    double timeScale() const override { return 0.1; }
    void plugBoard() override { m_bench.plugBoard(); }
    void unplugAll() override {
        m_bench.unplugBoard();
        m_bench.unplugBootloader();
    }

  private:
    VirtualBench m_bench;
};

// The device program's board and bootloader in the test machine, through hidapi and udev
// as the installed program meets a real board. Real time: the devices keep their own clock.
class UhidTransport : public ScenarioTransport {
  public:
    QString name() const override { return QStringLiteral("hidapi on uhid"); }
    HidController &controller() override { return m_controller; }
    double timeScale() const override { return 1.0; }
    void plugBoard() override { deviceCommand(QStringLiteral("plug board")); }
    void unplugAll() override {
        deviceCommand(QStringLiteral("unplug board"));
        deviceCommand(QStringLiteral("unplug bootloader"));
    }

  private:
    HidApiController m_controller;
};

} // namespace

std::unique_ptr<ScenarioTransport> ScenarioTransport::fromEnvironment() {
    if (hasDeviceProgram())
        return std::make_unique<UhidTransport>();
    return std::make_unique<VirtualTransport>();
}
