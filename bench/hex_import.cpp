// HEX import speed against srec_cat reading the same file into a binary image.
//
// srec_cat writes a random image of several MiB as Intel HEX (extended linear addresses,
// 16 data bytes a line). The program's import reads it into ProgramData; srec_cat converts
// it to a binary file. Both are timed in this run, best of several rounds each, and the
// images are compared byte for byte. The last line is the ratio of the two times.

#include "upgrade/PICUpgradeUtils.h"

#include "Median.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr uint32_t ImageStart = 0x10000;
constexpr uint32_t ImageLength = 4 * 1024 * 1024;
constexpr int Rounds = 5;

bool runSrecCat(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(300000) || process.exitCode() != 0) {
        std::fprintf(stderr, "srec_cat %s failed: %s\n", qPrintable(arguments.join(' ')),
                     process.readAllStandardError().constData());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QString srecCat = QStandardPaths::findExecutable("srec_cat");
    if (srecCat.isEmpty()) {
        std::fprintf(stderr, "srec_cat not found (Debian package srecord)\n");
        return 1;
    }
    QTemporaryDir dir;
    const QString hexPath = dir.filePath("in.hex");
    const QString binPath = dir.filePath("out.bin");
    const QString range = QString::number(ImageStart);
    if (!runSrecCat(srecCat,
                    {"-generate", range, QString::number(ImageStart + ImageLength), "-random", "-o",
                     hexPath, "-Intel", "-address-length=4", "-Output_Block_Size=16"}))
        return 1;
    const qint64 hexBytes = QFile(hexPath).size();

    BootloaderState &state = bootState();
    state.BytesPerAddressProgram = 1;
    state.BytesPerAddressEEPROM = 1;
    state.BytesPerAddressConfig = 1;
    SetMemoryRange(MemProgram, ImageStart, ImageLength);
    state.ProgramData.assign(ImageStart + ImageLength + 128, 0xFF);

    std::vector<double> importMs;
    std::vector<double> srecMs;
    QElapsedTimer clock;
    for (int round = 0; round < Rounds; ++round) {
        clock.start();
        QFile hex(hexPath);
        if (!hex.open(QIODevice::ReadOnly) || !ImportHexFile(hex)) {
            std::fprintf(stderr, "import failed\n");
            return 1;
        }
        importMs.push_back(clock.nsecsElapsed() / 1e6);

        clock.start();
        if (!runSrecCat(srecCat, {hexPath, "-Intel", "-o", binPath, "-Binary"}))
            return 1;
        srecMs.push_back(clock.nsecsElapsed() / 1e6);
    }

    QFile bin(binPath);
    if (!bin.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no binary from srec_cat\n");
        return 1;
    }
    const QByteArray reference = bin.readAll();
    if (reference.size() != qsizetype(ImageStart + ImageLength) ||
        !std::equal(state.ProgramData.begin() + ImageStart,
                    state.ProgramData.begin() + ImageStart + ImageLength,
                    reinterpret_cast<const uint8_t *>(reference.constData()) + ImageStart)) {
        std::fprintf(stderr, "the imported image differs from srec_cat's\n");
        return 1;
    }

    const double ours = median(importMs);
    const double theirs = median(srecMs);
    std::printf("image: %u bytes of data, HEX file %lld bytes, %d rounds (median)\n", ImageLength,
                static_cast<long long>(hexBytes), Rounds);
    std::printf("ImportHexFile:               %8.1f ms  (%6.1f MB/s of HEX text)\n", ours,
                hexBytes / ours / 1000.0);
    std::printf("srec_cat -Intel to -Binary:  %8.1f ms  (%6.1f MB/s of HEX text)\n", theirs,
                hexBytes / theirs / 1000.0);
    std::printf("hex_import_vs_srec_cat=%.3f\n", ours / theirs);
    return 0;
}
