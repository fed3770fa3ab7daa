// CPU used by the main window while a board that never answers goes through the whole
// failing connection handshake (four attempts of 2000 ms, real time). The handshake waits in
// the event loop; a wait that spun would burn a core for the full eight seconds.
//
// Prints the idle CPU of the same window over the same time as the reference; the last line
// is handshake_cpu_s=<seconds>, which must stay below 0.2.

#include "app/AppWindows.h"
#include "app/DebugWindow.h"
#include "app/Main.h"
#include "link/EventWait.h"
#include "link/SerialProcesses.h"
#include "link/TimeBase.h"
#include "settings/AppPaths.h"
#include "sim/VirtualBench.h"
#include "sim/VirtualBoard.h"
#include "sim/VirtualHidController.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>
#include <memory>

namespace {

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

bool consoleHas(const AppWindows &windows, const QString &line) {
    return windows.formDebug->lines().contains(line);
}

struct Run {
    double cpu = 0;
    double wall = 0;
    bool ended = false;
};

// From the first connection request to "Unable to connect to device!".
Run failingHandshake() {
    VirtualBoardConfig config;
    config.silent = true;
    config.textLines = false;
    VirtualBench bench(config);
    bench.plugBoard();
    std::unique_ptr<AppWindows> windows = createAppWindows(*bench.controller());
    windows->formMain->show();
    bench.controller()->start();

    // The handshake runs inside its own wait, so its start is taken from the first request
    // the board is sent, and its end from the outer wait returning.
    Run run;
    QElapsedTimer wall;
    double cpu0 = 0;
    QObject::connect(bench.board(), &VirtualDevice::reportWritten, [&](const QByteArray &) {
        if (!wall.isValid()) {
            wall.start();
            cpu0 = processCpuSeconds();
        }
    });
    const QString unable = QStringLiteral("Unable to connect to device!");
    run.ended = waitForEvents([&] { return consoleHas(*windows, unable); }, 30000);
    run.cpu = processCpuSeconds() - cpu0;
    run.wall = wall.isValid() ? wall.elapsed() / 1000.0 : 0;
    return run;
}

// The same window with nothing plugged, left alone for the same time.
Run idleWindow(double seconds) {
    VirtualBench bench;
    std::unique_ptr<AppWindows> windows = createAppWindows(*bench.controller());
    windows->formMain->show();
    bench.controller()->start();
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = processCpuSeconds();
    waitForEvents([] { return false; }, int(seconds * 1000));
    Run run;
    run.cpu = processCpuSeconds() - cpu0;
    run.wall = wall.elapsed() / 1000.0;
    run.ended = true;
    return run;
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    QDir::setCurrent(folder.path());
    AppPaths::setProgramDir(folder.path());
    QFile ini(AppPaths::iniFile());
    if (!ini.open(QIODevice::WriteOnly))
        return 1;
    ini.write("[Setup]\nVendor ID=0x1209\nRudu VeDo PID=0x7A31\n");
    ini.close();
    TimeBase::setScale(1.0);

    resetLinkState();
    const Run handshake = failingHandshake();
    if (!handshake.ended || handshake.wall <= 0) {
        std::printf("the handshake did not end in time\n");
        return 1;
    }
    resetLinkState();
    const Run idle = idleWindow(handshake.wall);

    std::printf("failing handshake: %.2f s wall, %.4f s CPU\n", handshake.wall, handshake.cpu);
    std::printf("reference, idle window: %.2f s wall, %.4f s CPU\n", idle.wall, idle.cpu);
    std::printf("reference, a spinning wait: about %.2f s CPU; limit 0.2 s\n", handshake.wall);
    std::printf("handshake_cpu_s=%.4f\n", handshake.cpu);
    return handshake.cpu < 0.2 ? 0 : 2;
}
