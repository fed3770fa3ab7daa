// The virtual bench's board and bootloader as kernel uhid devices, for testing the real HID
// path in a virtual machine: the same devices as `lumarek --virtual-board`, carried through
// /dev/uhid instead of the in-process controller. Commands arrive as lines on a FIFO:
//   plug <device> | unplug <device> | stream board <count> [<window>] | stop board |
//   pace <device> <ms> | churn stranger <ms> | quit
// where <device> is board, bootloader or denied (a second board kind, 1209:7A32, whose node
// the harness locks). pace sets the milliseconds each report of the board or the bootloader
// takes, each way; churn plugs a device the program does not know (16C0:05DF) in and out
// every <ms> milliseconds, whatever the program under test is busy with (0 stops it,
// unplugged). The board restarts into the bootloader on cmdFWUpdate and the bootloader back
// into the board on RESET_DEVICE, leaving the bus in between, as on the bench.
// With --boards N, N more boards sit on ports 1-1.1 to 1-1.N (serials VB000201 on), plugged
// in at start; <device> may then be a port, and
//   pull <port> <reports>
// pulls that board out once its bootloader has seen that many more reports. The further a
// board's port, the sooner it restarts, so the boards come back in the reverse order of
// leaving and on other hidraw nodes than they left.
#include "BenchCommands.h"
#include "BoardPort.h"
#include "ControlFifo.h"
#include "ReportStream.h"
#include "StrangerChurn.h"
#include "UhidBridge.h"

#include "sim/VirtualBench.h"
#include "sim/VirtualBoard.h"
#include "sim/VirtualBootloader.h"
#include "sim/VirtualHidController.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr uint16_t LockedBoardProductId = 0x7A32;
// Program milliseconds each port nearer the first restarts later than the next.
constexpr int RestartDelayStepMs = 1000;

// The bench as the commands see it.
class DeviceRack {
  public:
    DeviceRack(UhidBridge::ReportIdHandling handling, int boards)
        : m_locked(VirtualBoardConfig{}, VirtualBench::DefaultBoardVendorId, LockedBoardProductId),
          m_bridge(*m_bench.controller(), handling), m_stream(*m_bench.board()) {
        m_bridge.setUniq(m_bench.board(), QStringLiteral("lumarek-board"));
        m_bridge.setUniq(m_bench.bootloader(), QStringLiteral("lumarek-bootloader"));
        m_bridge.setUniq(&m_locked, QStringLiteral("lumarek-denied"));
        m_bridge.setOutputFilter([this](VirtualDevice *device, const QByteArray &report) {
            return device == m_bench.board() && m_stream.takeAcknowledgement(report);
        });
        m_bench.controller()->setEvents(&m_bridge);
        m_bench.controller()->start();
        for (int i = 1; i <= boards; ++i) {
            const int delayMs =
                VirtualBench::DefaultRestartDelayMs + (boards - i) * RestartDelayStepMs;
            m_ports.push_back(std::make_unique<BoardPort>(
                QStringLiteral("1-1.%1").arg(i),
                QStringLiteral("VB%1").arg(200 + i, 6, 10, QLatin1Char('0')), delayMs));
            m_ports.back()->plug();
        }
    }
    ~DeviceRack() { m_bench.controller()->setEvents(nullptr); }
    DeviceRack(const DeviceRack &) = delete;
    DeviceRack &operator=(const DeviceRack &) = delete;

    void command(const QString &line) {
        const QStringList words = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString verb = words.value(0);
        const QString device = words.value(1);
        if (device == QStringLiteral("denied") &&
            (verb == QStringLiteral("plug") || verb == QStringLiteral("unplug"))) {
            verb == QStringLiteral("plug") ? m_bench.controller()->plug(&m_locked)
                                           : m_bench.controller()->unplug(&m_locked);
            return;
        }
        if (verb == QStringLiteral("stream") && device == QStringLiteral("board")) {
            m_stream.start(words.value(2).toUInt(), words.value(3).toUInt());
            return;
        }
        if (verb == QStringLiteral("stop") && device == QStringLiteral("board")) {
            m_stream.stop();
            return;
        }
        if (verb == QStringLiteral("churn") && device == QStringLiteral("stranger")) {
            m_churn.start(words.value(2).toInt());
            return;
        }
        if (!runBenchCommand(words, m_bench, [this](const QString &name) { return port(name); }) &&
            !line.isEmpty())
            qWarning("unknown command: %s", qPrintable(line));
    }

  private:
    BoardPort *port(const QString &name) const {
        for (const auto &board : m_ports)
            if (board->port() == name)
                return board.get();
        return nullptr;
    }

    // The locked board lives longer than the bench, whose controller may still list it.
    VirtualBoard m_locked;
    VirtualBench m_bench;
    UhidBridge m_bridge;
    ReportStream m_stream;
    StrangerChurn m_churn;
    std::vector<std::unique_ptr<BoardPort>> m_ports;
};

int usage(const char *program) {
    std::fprintf(stderr,
                 "usage: %s --control FIFO [--plug DEVICE]... [--boards N] [--keep-report-id]\n",
                 program);
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QString control;
    QStringList initial;
    int boards = 0;
    auto handling = UhidBridge::ReportIdHandling::Strip;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--control") && i + 1 < args.size())
            control = args[++i];
        else if (args[i] == QStringLiteral("--plug") && i + 1 < args.size())
            initial << args[++i];
        else if (args[i] == QStringLiteral("--boards") && i + 1 < args.size())
            boards = args[++i].toInt();
        else if (args[i] == QStringLiteral("--keep-report-id"))
            handling = UhidBridge::ReportIdHandling::KeepAsData;
        else
            return usage(argv[0]);
    }
    if (control.isEmpty() || boards < 0)
        return usage(argv[0]);

    ControlFifo commands(control);
    if (!commands.isOpen()) {
        std::fprintf(stderr, "%s: %s\n", argv[0], qPrintable(commands.error()));
        return 1;
    }
    DeviceRack rack(handling, boards);
    for (const QString &device : initial)
        rack.command(QStringLiteral("plug ") + device);
    commands.onLine([&rack](const QString &line) { rack.command(line); });
    const int result = QCoreApplication::exec();
    return result;
}
