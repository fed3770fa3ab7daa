/*
 * Feeds Intel HEX text to ImportHexFile() and checks which bytes land in ProgramData, what the
 * console says and what is returned. Address records move the base, and MapHexAddress() turns the
 * address of a data byte into an index or finds no place for it. The regions, bytes per address
 * and image size in bootState() steer this, so they must be set before an import. A bad line stops
 * the import but keeps what earlier lines stored. Two hand-made devices supply text in tiny pieces
 * or as one huge line.
 */
#include "BootTestSupport.h"

#include <QBuffer>

namespace {

QByteArray lines(std::initializer_list<QByteArray> records, const QByteArray &end = "\r\n") {
    QByteArray text;
    for (const QByteArray &line : records)
        text += line + end;
    return text;
}

const QByteArray EndOfFile = ":00000001FF";

class HexImport : public BootTest {
  protected:
    void SetUp() override {
        BootTest::SetUp();
        useWindowLayout();
        // The range is given as start and length, so the region ends at 0x8000; the image below
        // has 128 bytes to spare.
        SetMemoryRange(MemProgram, 0x1000, 0x7000);
        bootState().ProgramData.assign(0x8080, 0xFF);
    }

    bool import(const QByteArray &text) {
        QBuffer buffer;
        buffer.setData(text);
        buffer.open(QIODevice::ReadOnly);
        const bool result = ImportHexFile(buffer);
        EXPECT_FALSE(buffer.isOpen()) << "the import closes the file";
        return result;
    }

    // Copies bytes out of the current image. Nothing checks the range here, so index + count must
    // not pass the image's end.
    static QByteArray image(uint32_t index, int count) {
        const ProgramDataType &data = bootState().ProgramData;
        return QByteArray(reinterpret_cast<const char *>(data.data()) + index, count);
    }
};

TEST_F(HexImport, AGoodFileFillsTheProgramRegion) {
    // 0x7FFE and 0x7FFF are the last two addresses of the region, so both of its ends are tried.
    EXPECT_TRUE(import(
        lines({record(0, 0x1000, "\x01\x02\x03\x04"), record(0, 0x7FFE, "\xAA\xBB"), EndOfFile})));

    EXPECT_EQ(image(0x1000, 4), QByteArray("\x01\x02\x03\x04"));
    EXPECT_EQ(image(0x7FFE, 2), QByteArray("\xAA\xBB"));
    EXPECT_EQ(image(0x1004, 1), QByteArray("\xFF"));
    EXPECT_EQ(console.lines, QStringList{"Hex File imported successfully."});
}

TEST_F(HexImport, BytesOutsideEveryRegionAreDroppedSilently) {
    // Address 0 lies below the region at 0x1000. The record is well formed, so there is no error,
    // just a false result because no byte was stored.
    EXPECT_FALSE(import(lines({":0400000001020304F2", EndOfFile})));

    EXPECT_EQ(image(0, 4), QByteArray(4, char(0xFF)));
    EXPECT_EQ(console.lines, QStringList{"Nothing was imported!"});
}

TEST_F(HexImport, AddressRecordsMoveTheBaseOfLaterRecords) {
    SetMemoryRange(MemProgram, 0x10000, 0x100);
    bootState().ProgramData.assign(0x10180, 0xFF);

    // Both records set the base to 0x10000: the linear one as 0x0001 << 16, the segment one as
    // 0x1000 * 16. With offset 0x0010 the data lands at 0x10010; the look at 0x0010 shows that the
    // base was not ignored.
    for (const QByteArray &addressRecord :
         {QByteArray(":020000040001F9"), QByteArray(":020000021000EC")}) {
        SCOPED_TRACE(addressRecord.constData());
        console.lines.clear();
        EXPECT_TRUE(import(lines({addressRecord, record(0, 0x0010, "\x5A\xA5"), EndOfFile})));
        EXPECT_EQ(image(0x10010, 2), QByteArray("\x5A\xA5"));
        EXPECT_EQ(image(0x0010, 2), QByteArray(2, char(0xFF)));
    }
}

TEST_F(HexImport, LowerCaseDigitsAndAnyLineEndAreRead) {
    for (const QByteArray &end : {QByteArray("\r\n"), QByteArray("\n"), QByteArray("\r")}) {
        const QByteArray text =
            lines({record(0, 0x1234, "\xDE\xAD\xBE\xEF").toLower(), EndOfFile}, end);
        EXPECT_TRUE(import(text));
        EXPECT_EQ(image(0x1234, 4), QByteArray("\xDE\xAD\xBE\xEF"));
    }
    // The last line may end with the file instead of a line end, and a missing end-of-file record
    // is no error.
    EXPECT_TRUE(import(record(0, 0x1300, "\x11")));
    EXPECT_EQ(image(0x1300, 1), QByteArray("\x11"));
}

TEST_F(HexImport, DataAfterTheEndOfFileRecordIsStillImported) {
    EXPECT_TRUE(import(lines({EndOfFile, record(0, 0x2000, "\x42")})));
    EXPECT_EQ(image(0x2000, 1), QByteArray("\x42"));
}

TEST_F(HexImport, EachImportStartsFromABlankImage) {
    ASSERT_TRUE(import(lines({record(0, 0x1000, "\x01")})));
    ASSERT_TRUE(import(lines({record(0, 0x1001, "\x02")})));
    EXPECT_EQ(image(0x1000, 2), QByteArray("\xFF\x02"));
}

struct BadLine {
    const char *why;
    QByteArray line;
    QString error;
};

TEST_F(HexImport, ABadLineStopsTheImportWithItsMessage) {
    const QString notFormatted = "Hex file is not formatted correctly";
    const QString notHex = "Invalid hexadecimal number in line 2";
    // The good record is :0410000001020304E2: its bytes add up to 0x1E, and 0x100 - 0x1E = 0xE2.
    // What follows the counted data is read as one number; a wrong value is reported ahead of a
    // wrong length. So 0E2 has the right value and is a formatting error, while FFE2 is a checksum
    // error. The shortest record has 11 characters, hence the case with ten.
    const std::vector<BadLine> cases = {
        {"empty line", "", notFormatted},
        {"no colon", "0400000001020304F2", notFormatted},
        {"leading blank", " :0400000001020304F2", notFormatted},
        {"ten characters", ":000000010", notFormatted},
        {"checksum off by one", ":0410000001020304E3", "Line checksum is bad"},
        {"three-digit checksum", ":04100000010203040E2", "Formatting error in line"},
        {"extra data pair", ":0410000001020304FFE2", "Line checksum is bad"},
        {"address record with a three-digit checksum", ":0200000400010F9",
         "Formatting error in line of linear address record"},
        {"address record padded checksum", ":02000004000100F9",
         "Formatting error in line of linear address record"},
        {"segment record padded checksum", ":0200000210000EC",
         "Formatting error in line of linear address record"},
        {"blank after the checksum", ":0410000001020304E2 ", notHex},
        {"letter in the data", ":04100000010G0304E2", notHex},
        {"letter in the count", ":0X100000010203040E2", notHex},
        {"count beyond the line", ":FF100000010203040E2", notHex},
        {"checksum too long to be a number", ":0410000001020304FFFFFFFFFE2", notHex},
        {"checksum with leading zeros", ":04100000010203040000000000E2",
         "Formatting error in line"},
    };
    for (const BadLine &bad : cases) {
        SCOPED_TRACE(bad.why);
        console.lines.clear();
        console.errors.clear();

        // The bad line stands between two good ones: the byte at 0x1000 stays stored, and the one
        // for 0x1001 must not arrive.
        EXPECT_FALSE(
            import(lines({record(0, 0x1000, "\x01"), bad.line, record(0, 0x1001, "\x02")})));

        EXPECT_EQ(console.errors, QStringList{bad.error});
        EXPECT_EQ(console.lines, QStringList{"Error: " + bad.error});
        EXPECT_EQ(image(0x1000, 2), QByteArray("\x01\xFF"));
    }
}

TEST_F(HexImport, AChecksumErrorOnTheThirdLineKeepsTheFirstTwo) {
    QByteArray third = record(0, 0x1100, "\x33\x33");
    // Swaps the last digit for another valid one, so the line fails on its checksum and not as a
    // bad number.
    third[third.size() - 1] = third.back() == '0' ? '1' : '0';

    EXPECT_FALSE(import(
        lines({record(0, 0x1000, "\x11\x11"), record(0, 0x1080, "\x22"), third, EndOfFile})));

    EXPECT_EQ(console.lines, QStringList{"Error: Line checksum is bad"});
    EXPECT_EQ(image(0x1000, 2), QByteArray("\x11\x11"));
    EXPECT_EQ(image(0x1080, 1), QByteArray("\x22"));
    EXPECT_EQ(image(0x1100, 2), QByteArray(2, char(0xFF)));
}

TEST_F(HexImport, OtherRegionsLandAtTheirOffsetWithinTheRegion) {
    SetMemoryRange(MemEEPROM, 0xF000, 256);
    SetMemoryRange(MemConfig, 0x300000, 14);
    SetMemoryRange(MemUserID, 0x200000, 8);

    EXPECT_TRUE(
        import(lines({record(0, 0xF000, "\xE0\xE1\xE2\xE3\xE4\xE5"), ":020000040030CA",
                      record(0, 0x0002, "\xC2"), ":020000040020DA", record(0, 0x0001, "\x1D")})));

    // The three regions share one image, placed by offset, and later records overwrite earlier
    // ones: C2 from 0x300002 replaces E2 at index 2. E0 is missing because index 0 is not stored,
    // and 1D because the user ID address is not mapped.
    EXPECT_EQ(image(0, 6), QByteArray("\xFF\xE1\xC2\xE3\xE4\xE5"));
    EXPECT_TRUE(MapHexAddress(0xF005));
    EXPECT_EQ(bootState().HexBufferPtr, 5u);
    EXPECT_TRUE(MapHexAddress(0xF000));
    EXPECT_EQ(bootState().HexBufferPtr, 0u);
    EXPECT_FALSE(MapHexAddress(0x200001));
    EXPECT_EQ(bootState().HexBufferPtr, 0u);
}

TEST_F(HexImport, TheFirstMatchingRegionWinsAndBytesPerAddressScalesTheIndex) {
    useWindowLayout();
    bootState().BytesPerAddressProgram = 2;
    SetMemoryRange(MemProgram, 0x800, 0x100); // HEX addresses 0x1000..0x11FF
    SetMemoryRange(MemEEPROM, 0x1000, 0x100);

    EXPECT_TRUE(MapHexAddress(0x1003));
    // 0x1003 is 3 bytes past the scaled start 0x1000, and those 3 are added to the unscaled start:
    // 0x800 + 3 = 0x803.
    EXPECT_EQ(bootState().HexBufferPtr, 0x803u);

    SetMemoryRange(MemProgram, 0, 0x10); // a region at 0 never stores
    // The address counts as found, but its index is 0 and not 3, and the import skips index 0.
    EXPECT_TRUE(MapHexAddress(0x3));
    EXPECT_EQ(bootState().HexBufferPtr, 0u);
}

TEST_F(HexImport, WithoutBytesPerAddressNothingIsPlaced) {
    // A factor of 0 raises no error: the address is not mapped, and the import reports that
    // nothing was stored.
    bootState().BytesPerAddressProgram = 0;
    EXPECT_FALSE(MapHexAddress(0x1000));
    EXPECT_FALSE(import(lines({record(0, 0x1000, "\x01")})));
    EXPECT_EQ(console.lines, QStringList{"Nothing was imported!"});
}

TEST_F(HexImport, BytesPastTheImageAreNotStored) {
    // The region goes on to 0x8000, but the image ends at 0x1002. The last two of the four bytes
    // are dropped, the image does not grow, and the import still succeeds because something was
    // stored. The later record at 0x2000 lies wholly past the end, hence false.
    bootState().ProgramData.assign(0x1002, 0xFF);

    EXPECT_TRUE(import(lines({record(0, 0x1000, "\x01\x02\x03\x04")})));
    EXPECT_EQ(image(0x1000, 2), QByteArray("\x01\x02"));
    EXPECT_EQ(bootState().ProgramData.size(), 0x1002u);

    EXPECT_FALSE(import(lines({record(0, 0x2000, "\x05")})));
    EXPECT_EQ(console.lines.last(), "Nothing was imported!");
}

// A file that hands over a few bytes at a time, so that lines and CR LF pairs are split
// between reads.
class TrickleDevice : public QIODevice {
  public:
    explicit TrickleDevice(const QByteArray &text) : m_text(text) {
        // Unbuffered keeps QIODevice from collecting the small pieces in its own buffer, which
        // would hide the splits.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }

  protected:
    // Hands over at most 3 characters a call, and 0 once the text is used up.
    qint64 readData(char *data, qint64 maxSize) override {
        const qint64 n = std::min<qint64>({maxSize, 3, m_text.size() - m_at});
        std::copy_n(m_text.constData() + m_at, n, data);
        m_at += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

  private:
    QByteArray m_text;
    qint64 m_at = 0;
};

TEST_F(HexImport, LinesSplitBetweenReadsAreReadWhole) {
    for (const QByteArray &end : {QByteArray("\r\n"), QByteArray("\n"), QByteArray("\r")}) {
        // The first record is 17 characters long, so with CR LF, pieces of 3 put the CR at the end
        // of the sixth and the LF at the start of the seventh. Taken as two line ends, they would
        // leave an empty line, which is refused.
        TrickleDevice file(lines({record(0, 0x1000, "\x01\x02\x03"), record(0, 0x1003, "\x04\x05"),
                                  record(0, 0x1005, "\x06"), EndOfFile},
                                 end));
        EXPECT_TRUE(ImportHexFile(file));
        EXPECT_EQ(image(0x1000, 7), QByteArray("\x01\x02\x03\x04\x05\x06\xFF"));
    }
    // Here the empty line is real: another CR LF follows that of the record, and the import must
    // still notice it.
    TrickleDevice bad(lines({record(0, 0x1000, "\x01"), ""}, "\r\n") + "\r\n");
    EXPECT_FALSE(ImportHexFile(bad));
    EXPECT_EQ(console.errors.last(), "Hex file is not formatted correctly");
}

// A file of `size` bytes made on the fly: one record start, then hex digits without a line end.
class EndlessLineDevice : public QIODevice {
  public:
    explicit EndlessLineDevice(qint64 size) : m_size(size) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    // Counts what readData() has produced, including characters that QIODevice has read ahead into
    // its buffer.
    qint64 handedOut() const { return m_at; }

  protected:
    qint64 readData(char *data, qint64 maxSize) override {
        const qint64 n = std::min(maxSize, m_size - m_at);
        // The colon depends on the position in the whole file, not in this piece, so later reads
        // yield zeros alone.
        for (qint64 i = 0; i < n; ++i)
            data[i] = m_at + i == 0 ? ':' : '0';
        m_at += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

  private:
    const qint64 m_size;
    qint64 m_at = 0;
};

TEST_F(HexImport, NoLineIsReadPastTheLongestRecord) {
    // 255 data bytes make the longest record line there is: 521 characters.
    const QByteArray longest = record(0, 0x1000, QByteArray(255, '\x42'));
    // A colon, 2 digits for the count, 4 for the address, 2 for the type, 510 for the data and 2
    // for the checksum make 521.
    ASSERT_EQ(longest.size(), 521);
    EXPECT_TRUE(import(lines({longest, EndOfFile})));
    EXPECT_EQ(image(0x1000, 255), QByteArray(255, '\x42'));
    TrickleDevice trickled(lines({longest, EndOfFile}));
    EXPECT_TRUE(ImportHexFile(trickled));

    // An end-of-file record with a checksum padded by leading zeros to one character more.
    const QByteArray padded = ":00000001" + QByteArray(511, '0') + "FF";
    ASSERT_EQ(padded.size(), 522);
    // The length alone condemns the line, as the padded checksum still has the right value. The
    // empty line end covers a last line closed by the end of the file, which must meet the same
    // limit.
    for (const QByteArray &end : {QByteArray("\r\n"), QByteArray("")}) {
        console.errors.clear();
        EXPECT_FALSE(import(lines({longest}) + padded + end));
        EXPECT_EQ(console.errors, QStringList{"Line 2 is longer than any HEX record"});
    }

    // Far more than one read without a line end: the import stops within the first read.
    EndlessLineDevice endless(64 << 20);
    console.errors.clear();
    EXPECT_FALSE(ImportHexFile(endless));
    EXPECT_EQ(console.errors, QStringList{"Line 1 is longer than any HEX record"});
    // The device could supply 64 MB. This bound shows that the limit works while reading, not
    // after the whole line has been gathered in memory.
    EXPECT_LE(endless.handedOut(), 2 << 20);
}

// A file without any line is no formatting error, unlike an empty line within a file.
TEST_F(HexImport, AnEmptyFileImportsNothing) {
    EXPECT_FALSE(import(QByteArray()));
    EXPECT_EQ(console.lines, QStringList{"Nothing was imported!"});
}

} // namespace
