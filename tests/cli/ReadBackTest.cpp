#include "CliRun.h"

#include "sim/VirtualBootloader.h"
#include "upgrade/PICUpgradeUtils.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

// read writes the program region as Intel HEX: it imports back to the device's bytes, and an
// independent reader (srec_cat) sees the same bytes.
namespace {

class ReadBack : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        file = dir.filePath("read.hex");
        const QStringList arguments = QStringList{"read", file, "--enter"} + fastBench(1);
        const CliRun run = runCli(arguments);
        ASSERT_EQ(run.exitCode, 0) << describe(arguments, run);
        // What the virtual bootloader holds before anything is flashed.
        const QByteArray flash = VirtualBootloader().flash();
        expected =
            flash.mid(int(VirtualBootloader::ProgramStart), int(VirtualBootloader::ProgramLength));
    }

    QTemporaryDir dir;
    QString file;
    QByteArray expected;
};

} // namespace

TEST_F(ReadBack, ImportsBackToTheSameImage) {
    resetBootState();
    BootloaderState &state = bootState();
    state.BytesPerAddressProgram = 1;
    SetMemoryRange(MemProgram, VirtualBootloader::ProgramStart, VirtualBootloader::ProgramLength);
    state.ProgramData.assign(
        VirtualBootloader::ProgramStart + VirtualBootloader::ProgramLength + 128, 0xFF);
    QFile hex(file);
    ASSERT_TRUE(hex.open(QIODevice::ReadOnly));
    ASSERT_TRUE(ImportHexFile(hex));
    const QByteArray imported(reinterpret_cast<const char *>(state.ProgramData.data()) +
                                  VirtualBootloader::ProgramStart,
                              int(VirtualBootloader::ProgramLength));
    EXPECT_EQ(imported, expected);
    resetBootState();
}

TEST_F(ReadBack, SrecCatReadsTheSameBytes) {
    const QString srecCat = QStandardPaths::findExecutable("srec_cat");
    ASSERT_FALSE(srecCat.isEmpty()) << "srec_cat (Debian package srecord) is needed";
    const QString binary = dir.filePath("read.bin");
    QProcess process;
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
    ASSERT_EQ(runCli(arguments).exitCode, 0);
    QFile hex(file);
    ASSERT_TRUE(hex.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = hex.readAll().split('\n');
    ASSERT_GT(lines.size(), 3);
    EXPECT_EQ(lines.front(), ":020000040000FA");
    EXPECT_TRUE(lines[1].startsWith(":10100000")) << lines[1].toStdString();
    EXPECT_EQ(lines[lines.size() - 2], ":00000001FF");
}
