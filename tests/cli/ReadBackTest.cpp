/*
 * Reads a virtual device's flash into a HEX file and compares that file with the bytes loaded
 * beforehand. The fixture does the reading in SetUp, so its tests start from a finished file and
 * the expected bytes. One test decodes the file with the program's own importer and the other with
 * srec_cat, so an error shared by writer and importer would still show. The link and boot state
 * are global to the process and are reset around each use.
 */
#include "CliRun.h"
#include "VirtualJob.h"

#include "link/SerialProcesses.h"
#include "link/TimeBase.h"
#include "sim/VirtualBench.h"
#include "sim/VirtualBootloader.h"
#include "sim/VirtualRack.h"
#include "upgrade/PICUpgradeUtils.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>

// read writes the program region as Intel HEX: it imports back to the device's bytes, and an
// independent reader (srec_cat) sees the same bytes. The command runs in this process, on a
// virtual bootloader whose flash holds random bytes.
namespace {

class ReadBack : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        file = dir.filePath("read.hex");
        resetLinkState();
        resetBootState();
        TimeBase::setScale(1.0);

        // The rack lives just as long as SetUp; the tests work on the file and no longer have a
        // device.
        VirtualRack rack(1);
        rack.setReportIntervalMs(0);
        VirtualBench *bench = rack.bench(1);
        // The device is already in its bootloader when the job starts, so the read needs no enter
        // step.
        bench->unplugBoard();
        bench->plugBootloader();
        // A fixed seed gives the same bytes in every run, so a failure can be repeated.
        QRandomGenerator random(4711);
        QByteArray bytes(int(VirtualBootloader::ProgramLength), '\0');
        for (char &byte : bytes)
            byte = char(random.bounded(256));
        // A blank stretch, as an application shorter than the region leaves.
        std::fill_n(bytes.begin(), 0x300, char(0xFF));
        bench->bootloader()->loadFlash(VirtualBootloader::ProgramStart, bytes);
        expected = bytes;

        CliOptions options;
        options.command = QStringLiteral("read");
        options.file = file;
        options.quiet = true;
        const BoardResult result = runVirtualJob(rack, options);
        ASSERT_EQ(result.code, ExitCode::Ok) << result.message.toStdString();
        EXPECT_EQ(result.port, VirtualRack::portOf(1));
        // The read has used the shared boot state; the tests must not find its buffers there.
        resetBootState();
    }
    void TearDown() override {
        // Lets events still queued by the job run before the state they may use is reset.
        QCoreApplication::processEvents();
        resetLinkState();
        resetBootState();
    }

    QTemporaryDir dir;
    QString file;
    QByteArray expected;
};

} // namespace

TEST_F(ReadBack, ImportsBackToTheSameImage) {
    BootloaderState &state = bootState();
    state.BytesPerAddressProgram = 1;
    SetMemoryRange(MemProgram, VirtualBootloader::ProgramStart, VirtualBootloader::ProgramLength);
    // Filled with 0x00 rather than 0xFF, so the blank stretch can't match merely because the
    // buffer started out blank. The buffer is indexed by device address, hence the size reaching
    // past the region's end.
    state.ProgramData.assign(
        VirtualBootloader::ProgramStart + VirtualBootloader::ProgramLength + 128, 0x00);
    QFile hex(file);
    ASSERT_TRUE(hex.open(QIODevice::ReadOnly));
    ASSERT_TRUE(ImportHexFile(hex));
    const QByteArray imported(reinterpret_cast<const char *>(state.ProgramData.data()) +
                                  VirtualBootloader::ProgramStart,
                              int(VirtualBootloader::ProgramLength));
    EXPECT_EQ(imported, expected);
}

TEST_F(ReadBack, SrecCatReadsTheSameBytes) {
    const QString srecCat = QStandardPaths::findExecutable("srec_cat");
    // Without the tool the test fails instead of being skipped, so the independent check can't
    // drop out unnoticed.
    ASSERT_FALSE(srecCat.isEmpty()) << "srec_cat (Debian package srecord) is needed";
    const QString binary = dir.filePath("read.bin");
    QProcess process;
    // The negative offset moves the region to address 0. Otherwise the binary file would begin
    // with padding for the addresses below ProgramStart and not line up with the expected bytes.
    process.start(srecCat, {file, "-Intel", "-offset",
                            QString("-0x%1").arg(VirtualBootloader::ProgramStart, 0, 16), "-o",
                            binary, "-Binary"});
    ASSERT_TRUE(process.waitForFinished(60000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    QFile bytes(binary);
    ASSERT_TRUE(bytes.open(QIODevice::ReadOnly));
    EXPECT_EQ(bytes.readAll(), expected);
}

TEST(ReadBackFile, StartsWithAnExtendedLinearAddressRecord) {
    QTemporaryDir dir;
    const QString file = dir.filePath("read.hex");
    const QStringList arguments = QStringList{"read", file, "--enter"} + fastBench(1);
    const CliRun run = runCli(arguments);
    ASSERT_EQ(run.exitCode, 0) << describe(arguments, run);
    QFile hex(file);
    ASSERT_TRUE(hex.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = hex.readAll().split('\n');
    ASSERT_GT(lines.size(), 3);
    // Type 04 with an upper address half of 0; 02 and 04 add up to 06, which gives the checksum
    // FA. Exact equality also means that no '\r' precedes the newline.
    EXPECT_EQ(lines.front(), ":020000040000FA");
    // 0x10 data bytes at 0x1000, the first address of the region.
    EXPECT_TRUE(lines[1].startsWith(":10100000")) << lines[1].toStdString();
    // The file ends with a newline, so the last element of the split is empty and the end record
    // stands before it.
    EXPECT_EQ(lines[lines.size() - 2], ":00000001FF");
}
