// One firmware pass through the program's real upgrade window and the virtual bootloader at
// full-speed USB timing: erase, program and verify of a full image (0x1000..0x8000, every
// block holding data). Prints the time of each pass, the floor that the virtual hardware
// itself imposes, and the process CPU seconds; the last line is the median pass over the
// floor.

#include "app/AppWindows.h"
#include "app/Main.h"
#include "app/PICUpgrade.h"
#include "app/UserPrompts.h"
#include "link/EventWait.h"
#include "link/SerialProcesses.h"
#include "link/TimeBase.h"
#include "settings/AppPaths.h"
#include "sim/FirmwareImage.h"
#include "sim/VirtualBench.h"
#include "sim/VirtualBootloader.h"
#include "sim/VirtualHidController.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int Passes = 3;
constexpr int ReportIntervalMs = 1;

// Answers the window's dialogs so the passes run unattended: errors go to stderr, confirmations
// are accepted at once, and each file dialog yields the one path given at construction.
class FilePrompts : public UserPrompts {
  public:
    explicit FilePrompts(QString file) : m_file(std::move(file)) {}
    void error(QWidget *, const QString &text) override {
        std::fprintf(stderr, "error box: %s\n", qPrintable(text));
    }
    void confirmOk(QWidget *, const QString &) override {}
    bool confirmOkCancel(QWidget *, const QString &) override { return true; }
    QString openFileName(QWidget *, const QString &, const QString &, const QString &) override {
        return m_file;
    }

  private:
    QString m_file;
};

// Counts the CPU time of all threads of this process, so the virtual bench's share is included;
// time spent blocked is not.
double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Builds the image as Intel HEX records of 16 data bytes. The addresses stay below 0x10000, so
// four hex digits hold them and no extended address record is needed.
QByteArray fullImageHex() {
    QByteArray text;
    for (uint32_t a = FirmwareImage::ProgramStart; a < FirmwareImage::ProgramEnd; a += 16) {
        QByteArray data(16, '\0');
        // The bytes follow from the address: 0x1000 gives 5, 0x1001 gives 18, 0x1002 gives 31. The
        // 0x7F mask keeps 0xFF, the value of erased flash, out of the data.
        for (int i = 0; i < 16; ++i)
            data[i] = char(((a + uint32_t(i)) * 13 + 5) & 0x7F);
        // The checksum starts with the byte count and both address bytes, wrapping at 256; the
        // record type adds 0. For 0x1000 that is 0x10 + 0x10 + 0x00 = 0x20.
        uint8_t sum = uint8_t(16 + (a >> 8) + a);
        QByteArray line = ":10" + QByteArray::number(a, 16).rightJustified(4, '0') + "00";
        for (char c : data) {
            sum += uint8_t(c);
            line += QByteArray::number(uint8_t(c), 16).rightJustified(2, '0');
        }
        // The two's complement makes the whole record sum to 0 modulo 256. The first record's data
        // bring the sum to 0x88, so its checksum is 0x78.
        line += QByteArray::number(uint8_t(-sum), 16).rightJustified(2, '0');
        text += line.toUpper() + "\r\n";
    }
    return text + ":00000001FF\r\n";
}

struct Pass {
    double ms = 0;
    // From the click until the erase, the programming and the verify had ended.
    double eraseEndMs = 0;
    double programEndMs = 0;
    // Derived from the pass's own report counts: with 3000 written and 500 received at 1 ms, it is
    // the erase time plus 3500 ms. Extra reports therefore raise the floor along with the time.
    double floorMs = 0;
    double cpuSeconds = 0;
    int written = 0;
    int received = 0;
    bool passed = false;
};

} // namespace

int main(int argc, char **argv) {
    // Qt picks its platform plugin while QApplication is constructed, so the default has to be in
    // the environment before that. A value set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    QDir::setCurrent(dir.path());
    AppPaths::setProgramDir(dir.path());
    {
        // Both files are closed, and so flushed, at the end of this block, before the windows are
        // created and the HEX file is opened.
        QFile ini(AppPaths::iniFile());
        ini.open(QIODevice::WriteOnly);
        ini.write("[Setup]\r\nVendor ID=0x1209\r\nRudu VeDo PID=0x7A31\r\n");
        QFile hex(dir.filePath(QStringLiteral("full.hex")));
        hex.open(QIODevice::WriteOnly);
        hex.write(fullImageHex());
    }
    FilePrompts prompts(dir.filePath(QStringLiteral("full.hex")));
    UserPrompts::setInstance(&prompts);
    TimeBase::setScale(1.0);

    VirtualBench bench;
    bench.setReportIntervalMs(ReportIntervalMs);
    VirtualBootloader *bootloader = bench.bootloader();
    int received = 0;
    QObject::connect(bootloader, &VirtualDevice::inputReport, [&received] { ++received; });

    bench.plugBootloader();
    std::unique_ptr<AppWindows> windows = createAppWindows(*bench.controller());
    auto *upgrade = dynamic_cast<TformPICUpgrade *>(windows->formPICUpgrade);
    windows->formMain->show();
    bench.controller()->start();

    std::vector<Pass> passes;
    bool done = false;
    // The window is modal: the passes run from inside its event loop, once it is connected.
    QTimer start;
    start.setInterval(5);
    QObject::connect(&start, &QTimer::timeout, [&] {
        if (!upgrade->isVisible() || upgrade->isBusy() ||
            !upgrade->consoleLines().contains(QStringLiteral("Device bootloader connected...")))
            return;
        // Stopped before the first click, so that no later tick can start a second set of passes.
        start.stop();
        upgrade->tbtnFileOpen->click();
        for (int i = 0; i < Passes; ++i) {
            Pass pass;
            // Both report counts run on from pass to pass, so each pass is charged only with the
            // difference from these starting values.
            const qsizetype writtenBefore = bootloader->writtenReports().size();
            const int receivedBefore = received;
            const double cpuBefore = processCpuSeconds();
            QElapsedTimer clock;
            // The handler holds references to this iteration's pass and clock, so it must be
            // disconnected before they go out of scope. It looks only at the newest console line
            // each time the line count changes.
            const QMetaObject::Connection phases = QObject::connect(
                upgrade->memoUpgradeConsole, &QPlainTextEdit::blockCountChanged, [&] {
                    const QString line =
                        upgrade->consoleLines().value(upgrade->consoleLines().size() - 1);
                    if (line == QStringLiteral("Erase Complete!"))
                        pass.eraseEndMs = double(clock.nsecsElapsed()) / 1e6;
                    if (line == QStringLiteral("Program Complete!"))
                        pass.programEndMs = double(clock.nsecsElapsed()) / 1e6;
                });
            clock.start();
            // The pass counts as over when click() returns: time, CPU, report counts and the last
            // console line are read straight afterwards, with no further wait.
            upgrade->tbtnProgram->click();
            QObject::disconnect(phases);
            pass.ms = double(clock.nsecsElapsed()) / 1e6;
            pass.cpuSeconds = processCpuSeconds() - cpuBefore;
            pass.written = int(bootloader->writtenReports().size() - writtenBefore);
            pass.received = received - receivedBefore;
            // The bus time the virtual part imposes: the erase, and one report interval for
            // each report each way (a full-speed interrupt endpoint moves one report per
            // frame): the streamed reports once, each request and its reply twice.
            pass.floorMs =
                bootloader->eraseTimeMs() + double(pass.written + pass.received) * ReportIntervalMs;
            pass.passed = upgrade->consoleLines().last() == QStringLiteral("Verify passed!");
            passes.push_back(pass);
        }
        bench.unplugBootloader();
        done = true;
    });
    start.start();
    // The passes run inside this wait, so it cannot return halfway through them, even past its
    // limit. It ends early only when they are done and the window has closed as well.
    waitForEvents([&] { return done && !upgrade->isVisible(); }, 120000);

    // The pass loop has no early exit, so a wrong count means that it never began.
    if (passes.size() != size_t(Passes)) {
        std::printf("the upgrade window never connected\n");
        return 1;
    }
    std::printf("firmware pass: erase, program and verify of 0x%X..0x%X, %d ms per report\n",
                FirmwareImage::ProgramStart, FirmwareImage::ProgramEnd, ReportIntervalMs);
    bool allPassed = true;
    for (size_t i = 0; i < passes.size(); ++i) {
        const Pass &p = passes[i];
        allPassed = allPassed && p.passed;
        std::printf("pass %zu: time %.1f ms (erase ends at %.1f, programming streamed by %.1f), "
                    "floor %.1f ms (erase %d ms + (%d reports written + %d received) x %d ms), "
                    "process CPU %.3f s, %s\n",
                    i + 1, p.ms, p.eraseEndMs, p.programEndMs, p.floorMs, bootloader->eraseTimeMs(),
                    p.written, p.received, ReportIntervalMs, p.cpuSeconds,
                    p.passed ? "Verify passed!" : "VERIFY DID NOT PASS");
    }
    // Sorted by time over floor, not by time alone. Whole passes are kept, so the time, floor and
    // CPU printed as the median belong to one pass; ratios of 1.08, 1.02 and 1.05 select the 1.05
    // pass.
    std::vector<Pass> sorted = passes;
    std::sort(sorted.begin(), sorted.end(),
              [](const Pass &a, const Pass &b) { return a.ms / a.floorMs < b.ms / b.floorMs; });
    const Pass &median = sorted[sorted.size() / 2];
    std::printf("median: time %.1f ms, floor %.1f ms, process CPU %.3f s\n", median.ms,
                median.floorMs, median.cpuSeconds);
    // The windows go first, while the bench they were created on and the registered prompts still
    // exist.
    windows.reset();
    UserPrompts::setInstance(nullptr);
    std::printf("firmware_pass_vs_floor=%.3f\n", median.ms / median.floorMs);
    // The exit code reflects only whether the verifies passed; a slow ratio does not fail the run.
    return allPassed ? 0 : 1;
}
