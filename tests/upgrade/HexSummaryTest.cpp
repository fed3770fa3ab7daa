#include "upgrade/HexSummary.h"
#include "BootTestSupport.h"

#include <QBuffer>

// The summary of an import counts what the import stored: each image byte once, by the region
// that placed it, and every dropped byte by the reason it was dropped.

namespace {

QByteArray joined(std::initializer_list<QByteArray> records, const QByteArray &end) {
    QByteArray text;
    for (const QByteArray &line : records)
        text += line + end;
    return text;
}

const QByteArray ConfigBase = record(4, 0, QByteArray("\x00\x30", 2));
const QByteArray EndOfFile = ":00000001FF";

struct SummaryCase {
    const char *name;
    QByteArray text;
    uint64_t program;
    uint64_t config;
    uint64_t unplaced;
    uint32_t unplacedFirst;
    uint64_t outside;
    uint64_t rewritten;
};

class HexSummaryOfImport : public BootTest {
  protected:
    void SetUp() override {
        BootTest::SetUp();
        useWindowLayout();
        SetMemoryRange(MemProgram, 0x1000, 0x7000);
        SetMemoryRange(MemConfig, 0x300000, 14);
        bootState().ProgramData.assign(0x8080, 0xFF);
    }
};

TEST_F(HexSummaryOfImport, CountsWhatTheImportStores) {
    const SummaryCase cases[] = {
        {"CR line ends", joined({record(0, 0x1000, "\x01\x02\x03\x04"), EndOfFile}, "\r"), 4, 0, 0,
         0, 0, 0},
        {"LF line ends", joined({record(0, 0x1000, "\x01\x02\x03\x04"), EndOfFile}, "\n"), 4, 0, 0,
         0, 0, 0},
        {"two bytes at the start of the configuration region",
         joined({ConfigBase, record(0, 0, "\x12\xEF"), EndOfFile}, "\r\n"), 0, 1, 1, 0x300000, 0,
         0},
        {"the same addresses written twice",
         joined({record(0, 0x1000, "\x01\x02"), record(0, 0x1000, "\x03\x04"), EndOfFile}, "\r\n"),
         2, 0, 0, 0, 0, 2},
        {"records that overlap by one byte",
         joined({record(0, 0x1000, "\x01\x02\x03"), record(0, 0x1002, "\x04\x05"), EndOfFile},
                "\r\n"),
         4, 0, 0, 0, 0, 1},
        {"bytes below the program region",
         joined({record(0, 0x0FFE, "\x01\x02\x03\x04"), EndOfFile}, "\r\n"), 2, 0, 0, 0, 2, 0},
    };
    for (const SummaryCase &c : cases) {
        QBuffer buffer;
        buffer.setData(c.text);
        buffer.open(QIODevice::ReadOnly);
        HexSummary summary;
        ImportHexFile(buffer, &summary);

        EXPECT_EQ(summary.regionBytes[MemProgram], c.program) << c.name;
        EXPECT_EQ(summary.regionBytes[MemConfig], c.config) << c.name;
        EXPECT_EQ(summary.unplaced.bytes, c.unplaced) << c.name;
        if (c.unplaced > 0) {
            EXPECT_EQ(summary.unplaced.first, c.unplacedFirst) << c.name;
            EXPECT_EQ(summary.unplacedSlot, MemConfig) << c.name;
        }
        EXPECT_EQ(summary.outside.bytes, c.outside) << c.name;
        EXPECT_EQ(summary.rewritten.bytes, c.rewritten) << c.name;
        // No data byte above is 0xFF: every stored byte shows in the image.
        const ProgramDataType &image = bootState().ProgramData;
        EXPECT_EQ(uint64_t(std::count_if(image.begin(), image.end(),
                                         [](uint8_t byte) { return byte != 0xFF; })),
                  summary.storedBytes())
            << c.name;
    }
}

struct ScanCase {
    const char *name;
    QByteArray text;
    int errorLine;
    uint64_t fileBytes;
    uint64_t rewritten;
};

TEST(HexScan, ChecksAWholeFileWithoutAnyRegion) {
    const QByteArray good = record(0, 0x1000, "\x01\x02\x03\x04");
    QByteArray badSum = record(0, 0x1004, "\x05\x06");
    badSum.back() = badSum.back() == '0' ? '1' : '0';
    const ScanCase cases[] = {
        {"a good file", joined({good, EndOfFile}, "\r\n"), 0, 4, 0},
        {"a checksum error on line 3", joined({good, good, badSum, EndOfFile}, "\r\n"), 3, 8, 0},
        {"a line that is no record on line 2", joined({good, "hello", EndOfFile}, "\n"), 2, 4, 0},
        {"the same record twice", joined({good, good, EndOfFile}, "\r"), 0, 8, 4},
        {"only a configuration record", joined({ConfigBase, record(0, 0, "\x12\xEF")}, "\r\n"), 0,
         2, 0},
    };
    for (const ScanCase &c : cases) {
        QBuffer buffer;
        buffer.setData(c.text);
        buffer.open(QIODevice::ReadOnly);
        const HexSummary summary = ScanHexFile(buffer);
        EXPECT_EQ(summary.errorLine, c.errorLine) << c.name;
        EXPECT_EQ(summary.error.isEmpty(), c.errorLine == 0) << c.name;
        if (c.errorLine == 0) {
            EXPECT_EQ(summary.fileBytes, c.fileBytes) << c.name;
            EXPECT_EQ(summary.rewritten.bytes, c.rewritten) << c.name;
        }
    }
}

} // namespace
