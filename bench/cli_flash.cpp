// The command line's firmware pass at full-speed USB timing: lumarek-flash's own code (the
// board job, its device watch and the engine) erases, programs and verifies a full image
// (0x1000..0x8000, every block holding data) on the virtual bootloader at 1 ms per report.
// Prints each pass against the floor the virtual hardware imposes (the erase, and one report
// interval for each report each way, as the firmware-pass benchmark counts it), then the
// time of `flash --enter --all` on three virtual boards against one board, each run as the
// installed program runs: the built lumarek-flash, one worker process per board.

#include "cli/BoardIds.h"
#include "cli/BoardJob.h"
#include "cli/CheckedFirmware.h"
#include "cli/CliOptions.h"
#include "cli/CliOutput.h"
#include "cli/DeviceWatch.h"
#include "link/TimeBase.h"
#include "sim/FirmwareImage.h"
#include "sim/VirtualBench.h"
#include "sim/VirtualBootloader.h"
#include "sim/VirtualHidController.h"
#include "sim/VirtualRack.h"

#include "Median.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int Passes = 3;
constexpr int ReportIntervalMs = 1;
constexpr int AllRuns = 3;

QByteArray fullImageHex() {
    QByteArray text;
    for (uint32_t a = FirmwareImage::ProgramStart; a < FirmwareImage::ProgramEnd; a += 16) {
        uint8_t sum = uint8_t(16 + (a >> 8) + a);
        QByteArray line = ":10" + QByteArray::number(a, 16).rightJustified(4, '0') + "00";
        for (uint32_t i = 0; i < 16; ++i) {
            const uint8_t byte = uint8_t(((a + i) * 13 + 5) & 0x7F);
            sum += byte;
            line += QByteArray::number(byte, 16).rightJustified(2, '0');
        }
        line += QByteArray::number(uint8_t(-sum), 16).rightJustified(2, '0');
        text += line.toUpper() + "\n";
    }
    return text + ":00000001FF\n";
}

struct Pass {
    double ms = 0;
    double floorMs = 0;
    int written = 0;
    int received = 0;
    bool passed = false;
};

// Wall time of one `flash --enter --all` run of the built program, or -1 when it failed.
double allRunMs(const QString &hexFile, int boards) {
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral(LUMAREK_BINARY_DIR "/bin/lumarek-flash"),
                  {QStringLiteral("flash"), hexFile, QStringLiteral("--enter"),
                   QStringLiteral("--all"), QStringLiteral("--quiet"),
                   QStringLiteral("--virtual-boards"), QString::number(boards)});
    if (!process.waitForFinished(300000) || process.exitCode() != 0) {
        std::fprintf(stderr, "%s", process.readAllStandardError().constData());
        return -1;
    }
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString hexFile = dir.filePath(QStringLiteral("full.hex"));
    {
        QFile hex(hexFile);
        hex.open(QIODevice::WriteOnly);
        hex.write(fullImageHex());
    }
    TimeBase::setScale(1.0);

    // One virtual board, already in its bootloader: the pass starts there, as `flash` does
    // without --enter.
    VirtualRack rack(1);
    rack.setReportIntervalMs(ReportIntervalMs);
    VirtualBench *bench = rack.bench(1);
    bench->unplugBoard();
    bench->plugBootloader();
    VirtualBootloader *bootloader = bench->bootloader();
    int received = 0;
    QObject::connect(bootloader, &VirtualDevice::inputReport, [&received] { ++received; });

    CliOptions options;
    options.command = QStringLiteral("flash");
    options.file = hexFile;
    options.noReset = true;
    options.quiet = true;
    BoardIds ids;
    ids.vendorId = VirtualBench::DefaultBoardVendorId;
    ids.productId = VirtualBench::DefaultBoardProductId;
    ids.configured = true;
    // Checked once, as the program checks its file before any board is touched.
    QString error;
    const std::optional<CheckedFirmware> firmware = CheckedFirmware::load(hexFile, error);
    if (!firmware) {
        std::printf("%s\n", qPrintable(error));
        return 1;
    }
    CliOutput output(true, false, false);
    DeviceWatch watch(*rack.controller(), ids.vendorId, ids.productId);
    if (!watch.start()) {
        std::printf("the virtual bench was not scanned\n");
        return 1;
    }

    std::vector<Pass> passes;
    for (int i = 0; i < Passes; ++i) {
        Pass pass;
        const qsizetype writtenBefore = bootloader->writtenReports().size();
        const int receivedBefore = received;
        QElapsedTimer clock;
        clock.start();
        const BoardResult result = BoardJob(options, ids, output, watch, &*firmware).run();
        pass.ms = double(clock.nsecsElapsed()) / 1e6;
        pass.written = int(bootloader->writtenReports().size() - writtenBefore);
        pass.received = received - receivedBefore;
        pass.floorMs =
            bootloader->eraseTimeMs() + double(pass.written + pass.received) * ReportIntervalMs;
        pass.passed =
            result.code == ExitCode::Ok && result.message == QLatin1String("Verify passed!");
        passes.push_back(pass);
    }

    std::printf("lumarek-flash flash: erase, program and verify of 0x%X..0x%X, %d ms per report\n",
                FirmwareImage::ProgramStart, FirmwareImage::ProgramEnd, ReportIntervalMs);
    bool allPassed = true;
    std::vector<double> ratios;
    for (size_t i = 0; i < passes.size(); ++i) {
        const Pass &p = passes[i];
        allPassed = allPassed && p.passed;
        ratios.push_back(p.ms / p.floorMs);
        std::printf("pass %zu: time %.1f ms, floor %.1f ms (erase %d ms + (%d reports written + "
                    "%d received) x %d ms), %s\n",
                    i + 1, p.ms, p.floorMs, bootloader->eraseTimeMs(), p.written, p.received,
                    ReportIntervalMs, p.passed ? "Verify passed!" : "VERIFY DID NOT PASS");
    }

    std::vector<double> one, three;
    for (int i = 0; i < AllRuns; ++i) {
        one.push_back(allRunMs(hexFile, 1));
        three.push_back(allRunMs(hexFile, 3));
    }
    const bool allRan = std::none_of(one.begin(), one.end(), [](double ms) { return ms < 0; }) &&
                        std::none_of(three.begin(), three.end(), [](double ms) { return ms < 0; });
    for (int i = 0; i < AllRuns; ++i)
        std::printf("flash --enter --all: one board %.0f ms, three boards %.0f ms\n",
                    one[size_t(i)], three[size_t(i)]);
    std::printf("cli_all3_vs_one=%.3f\n", median(three) / median(one));
    std::printf("cli_flash_vs_floor=%.3f\n", median(ratios));
    return allPassed && allRan ? 0 : 1;
}
