// HEX import of files that hold no line end at all: 16, 64 and 128 MB of hex digits behind
// one record start, imported through the engine as the upgrade window imports them. Each
// must end in an error; the time and the process's peak memory are printed per file, and the
// last line is the time of the largest file over that of the smallest.

#include "upgrade/FirmwareOperations.h"
#include "upgrade/PICUpgradeUtils.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

class ErrorCapture : public UpgradeConsole {
  public:
    void writeLine(const QString &line) override { last = line; }
    void ErrorInHexFile(const QString &ErrorMsg) override { last = "Error: " + ErrorMsg; }
    QString last;
};

bool writeWithoutLineEnd(const QString &path, qint64 megabytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray digits(1 << 20, '0');
    if (file.write(":10100000") != 9)
        return false;
    for (qint64 i = 0; i < megabytes; ++i) {
        if (file.write(digits) != digits.size())
            return false;
    }
    return true;
}

long peakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    ErrorCapture console;
    setUpgradeConsole(&console);
    BootloaderState &state = bootState();
    state.BytesPerAddressProgram = 1;
    SetMemoryRange(MemProgram, 0x1000, 0x7000);
    state.ProgramData.assign(0x8080, 0xFF);

    FirmwareOperations operations;
    std::vector<double> times;
    for (const qint64 megabytes : {16, 64, 128}) {
        const QString path = dir.filePath(QStringLiteral("no-line-end-%1.hex").arg(megabytes));
        if (!writeWithoutLineEnd(path, megabytes)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        QFile file(path);
        QElapsedTimer clock;
        clock.start();
        const HexImportResult result = operations.importHexFile(file);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        QFile::remove(path);
        if (result != HexImportResult::NotImported) {
            std::fprintf(stderr, "%lld MB: the import did not fail\n",
                         static_cast<long long>(megabytes));
            return 1;
        }
        times.push_back(ms);
        std::printf("%4lld MB without a line end: %9.3f ms, peak RSS %ld KiB, \"%s\"\n",
                    static_cast<long long>(megabytes), ms, peakRssKiB(), qPrintable(console.last));
    }
    setUpgradeConsole(nullptr);
    std::printf("hex_no_line_end_128_vs_16=%.3f\n", times.back() / times.front());
    return 0;
}
