#include "BootTestSupport.h"

#include "upgrade/HexExport.h"

#include <QBuffer>
#include <QRandomGenerator>

// A read-back written as Intel HEX imports back to the same bytes, whatever the range:
// inside one 64 KB segment, across segment boundaries, not a multiple of a record.
namespace {

struct ExportCase {
    const char *name;
    uint32_t start;
    uint32_t end;
};

class HexExport : public BootTest {};

} // namespace

TEST_F(HexExport, ImportsBackToTheSameImage) {
    const std::vector<ExportCase> cases = {
        {"the virtual board's program region", 0x1000, 0x8000},
        {"across two segment boundaries", 0xFFF3, 0x20011},
        {"one byte", 0x1234, 0x1235},
    };
    QRandomGenerator random(1571);
    for (const ExportCase &c : cases) {
        resetBootState();
        useWindowLayout();
        SetMemoryRange(MemProgram, c.start, c.end - c.start);
        ProgramDataType image(c.end + 16, 0xFF);
        for (uint32_t a = c.start; a < c.end; ++a)
            image[a] = uint8_t(random.bounded(256));
        const QByteArray text = ExportHexFile(image, c.start, c.end);

        bootState().ProgramData.assign(image.size(), 0x00);
        QBuffer buffer;
        buffer.setData(text);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        ASSERT_TRUE(ImportHexFile(buffer)) << c.name << "\n"
                                           << console.lines.join('\n').toStdString();
        for (uint32_t a = c.start; a < c.end; ++a)
            ASSERT_EQ(bootState().ProgramData[a], image[a]) << c.name << " at " << a;
        // Nothing outside the range is written: the import blanks the rest.
        EXPECT_EQ(bootState().ProgramData[c.end], 0xFF) << c.name;
    }
}

TEST_F(HexExport, EveryRecordStaysInsideItsSegment) {
    const ProgramDataType image(0x10020, 0x5A);
    const QList<QByteArray> lines = ExportHexFile(image, 0xFFF8, 0x10010).split('\n');
    const QList<QByteArray> expected = {
        ":020000040000FA", ":08FFF8005A5A5A5A5A5A5A5A31",
        ":020000040001F9", ":100000005A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A50",
        ":00000001FF",     ""};
    EXPECT_EQ(lines, expected);
}
