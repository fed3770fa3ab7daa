/*
 * Turns random bytes into Intel HEX with srec_cat, imports the result with ImportHexFile and
 * compares the program image with the bytes it started from. The cases differ in address range,
 * addressing options, line length and holes. The boot state is set up again for each case, while
 * the binary and HEX files are overwritten in one temporary directory.
 */
#include "BootTestSupport.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

// HEX files written by srec_cat (an independent implementation of the format) from random
// images must import byte for byte.
namespace {

struct OracleCase {
    const char *name;
    uint32_t start;
    uint32_t length;
    QStringList writeOptions;
    // Addresses left out of the file; they stay blank in the image.
    uint32_t holeStart = 0;
    // The end is exclusive, and the default of 0 for both bounds means no hole.
    uint32_t holeEnd = 0;
};

class HexOracle : public BootTest {
  protected:
    void SetUp() override {
        BootTest::SetUp();
        useWindowLayout();
        srecCat = QStandardPaths::findExecutable("srec_cat");
        // A fatal failure in SetUp keeps the test body from running, so a missing tool shows as
        // this message.
        ASSERT_FALSE(srecCat.isEmpty()) << "srec_cat (Debian package srecord) is needed";
        ASSERT_TRUE(dir.isValid());
    }

    QString srecCat;
    QTemporaryDir dir;
};

TEST_F(HexOracle, RandomImagesWrittenBySrecCatImportExactly) {
    // The second hole, 0xFFF0 to 0x10011, straddles the 64 KiB boundary, and the one before it
    // ends on an odd address.
    const std::vector<OracleCase> cases = {
        {"small region, 16-byte lines", 0x1000, 0x7000, {"-address-length=4", "-obs=16"}},
        {"linear addresses past 64 KiB, 32-byte lines",
         0x1000,
         0x2F000,
         {"-address-length=4", "-obs=32"},
         0x12340,
         0x15001},
        {"segment addresses past 64 KiB, odd line length",
         0x3000,
         0x31000,
         {"-address-length=3", "-obs=27"},
         0xFFF0,
         0x10011},
        {"segment addresses, longest lines, CR LF",
         0x1000,
         0x20000,
         {"-address-length=3", "-obs=255", "-line-termination=crlf"}},
        {"linear addresses, one-byte lines", 0x1F000, 0x2000, {"-address-length=4", "-obs=1"}},
    };

    // The fixed seed makes failures repeatable. The cases share one generator, so reordering them
    // changes their bytes.
    QRandomGenerator random(20240611);
    for (const OracleCase &oracle : cases) {
        SCOPED_TRACE(oracle.name);
        const uint32_t end = oracle.start + oracle.length;
        QByteArray binary(int(oracle.length), '\0');
        for (char &byte : binary)
            byte = char(random.bounded(256));
        const QString binPath = dir.filePath("image.bin");
        const QString hexPath = dir.filePath("image.hex");
        {
            // The inner scope closes the file, which flushes it before srec_cat reads it.
            QFile file(binPath);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(binary);
        }
        // The binary starts at address 0, so the offset moves it to the case's start. The
        // exclusion follows the offset and therefore uses final addresses.
        QStringList arguments = {binPath, "-Binary", "-offset", QString::number(oracle.start)};
        if (oracle.holeEnd > oracle.holeStart)
            arguments << "-exclude" << QString::number(oracle.holeStart)
                      << QString::number(oracle.holeEnd);
        arguments << "-o" << hexPath << "-Intel" << oracle.writeOptions;
        QProcess srec;
        srec.start(srecCat, arguments);
        ASSERT_TRUE(srec.waitForFinished(60000));
        ASSERT_EQ(srec.exitCode(), 0) << srec.readAllStandardError().constData();

        resetBootState();
        useWindowLayout();
        SetMemoryRange(MemProgram, oracle.start, oracle.length);
        // The 128 extra blank bytes let the comparison notice data written just past the range.
        bootState().ProgramData.assign(end + 128, 0xFF);
        console.lines.clear();

        QFile hex(hexPath);
        ASSERT_TRUE(hex.open(QIODevice::ReadOnly | QIODevice::Text));
        EXPECT_TRUE(ImportHexFile(hex));
        EXPECT_EQ(console.lines, QStringList{"Hex File imported successfully."});

        const ProgramDataType &image = bootState().ProgramData;
        int mismatches = 0;
        // Stopping at five mismatches keeps a shifted image from flooding the log.
        for (uint32_t address = 0; address < image.size() && mismatches < 5; ++address) {
            // Outside the range and in the hole the image must stay blank. In the second case
            // 0x15001 is the first address after the hole and expects binary[0x14001].
            uint8_t expected = 0xFF;
            const bool inHole = address >= oracle.holeStart && address < oracle.holeEnd;
            if (address >= oracle.start && address < end && !inHole)
                expected = uint8_t(binary[int(address - oracle.start)]);
            if (image[address] != expected) {
                ++mismatches;
                ADD_FAILURE() << "address 0x" << std::hex << address << ": read 0x"
                              << int(image[address]) << ", written 0x" << int(expected);
            }
        }
    }
}

} // namespace
