// The virtual bench's boards and bootloaders as genuine USB HID devices, for testing the
// real HID path in a virtual machine: one configfs HID gadget per USB device controller of
// dummy_hcd, each a board on a root port of its own ("1-1", "2-1", ...), re-enumerated as its
// bootloader on the same port on cmdFWUpdate and back on RESET_DEVICE, as on a desk.
// Commands arrive as lines on a FIFO:
//   plug <device> | unplug <device> | pace <device> <ms> | pull <port> <reports> | quit
// where <device> is a port, or board or bootloader for the first port's. pace sets the
// milliseconds each report of the first port's board or bootloader takes, each way; pull
// pulls that port's board out once its bootloader has seen that many more reports.
// With --boards N the boards sit on the first N controllers with serials VB000201 on,
// plugged in at start, and the further a board's port, the sooner it restarts, so the boards
// come back in the reverse order of leaving. With --stories one board, as the bench makes
// it, waits unplugged on the first controller for the user's stories.
#include "BenchCommands.h"
#include "ControlFifo.h"
#include "GadgetPort.h"

#include "sim/VirtualBoard.h"
#include "sim/VirtualBootloader.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Program milliseconds each port nearer the first restarts later than the next.
constexpr int RestartDelayStepMs = 1000;

// The root port the host sees for a device on this controller: dummy_udc.K is paired with
// the host controller dummy_hcd.K, whose bus B has the device on port 1.
QString portOf(const QString &udc) {
    const QString instance = udc.section(QLatin1Char('.'), -1);
    const QStringList buses = QDir(QStringLiteral("/sys/devices/platform/dummy_hcd.") + instance)
                                  .entryList({QStringLiteral("usb*")}, QDir::Dirs);
    if (buses.isEmpty())
        return {};
    return buses.first().mid(3) + QStringLiteral("-1");
}

class GadgetRack {
  public:
    GadgetRack(const QStringList &udcs, bool stories) {
        for (int i = 0; i < udcs.size(); ++i) {
            VirtualBoardConfig config;
            if (!stories)
                config.serial = QStringLiteral("VB%1").arg(201 + i, 6, 10, QLatin1Char('0'));
            const int delayMs = VirtualBench::DefaultRestartDelayMs +
                                (stories ? 0 : int(udcs.size() - 1 - i) * RestartDelayStepMs);
            m_ports.push_back(
                std::make_unique<GadgetPort>(portOf(udcs[i]), udcs[i], config, delayMs));
            if (!stories)
                m_ports.back()->plug();
        }
    }

    void command(const QString &line) {
        const QStringList words = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (!runBenchCommand(words, m_ports.front()->bench(),
                             [this](const QString &name) { return port(name); }) &&
            !line.isEmpty())
            qWarning("unknown command: %s", qPrintable(line));
    }

  private:
    GadgetPort *port(const QString &name) const {
        for (const auto &board : m_ports)
            if (board->port() == name)
                return board.get();
        return nullptr;
    }

    std::vector<std::unique_ptr<GadgetPort>> m_ports;
};

int usage(const char *program) {
    std::fprintf(stderr, "usage: %s --control FIFO (--stories | --boards N)\n", program);
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QString control;
    int boards = 0;
    bool stories = false;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--control") && i + 1 < args.size())
            control = args[++i];
        else if (args[i] == QStringLiteral("--boards") && i + 1 < args.size())
            boards = args[++i].toInt();
        else if (args[i] == QStringLiteral("--stories"))
            stories = true;
        else
            return usage(argv[0]);
    }
    if (control.isEmpty() || stories == (boards > 0) || boards < 0)
        return usage(argv[0]);

    QStringList udcs =
        QDir(QStringLiteral("/sys/class/udc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    udcs.sort();
    const int wanted = stories ? 1 : boards;
    if (udcs.size() < wanted) {
        std::fprintf(stderr, "%s: %lld USB device controllers, %d wanted\n", argv[0],
                     static_cast<long long>(udcs.size()), wanted);
        return 1;
    }
    ControlFifo commands(control);
    if (!commands.isOpen()) {
        std::fprintf(stderr, "%s: %s\n", argv[0], qPrintable(commands.error()));
        return 1;
    }
    int result = 1;
    try {
        GadgetRack rack(udcs.mid(0, wanted), stories);
        commands.onLine([&rack](const QString &line) { rack.command(line); });
        result = QCoreApplication::exec();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
    }
    return result;
}
