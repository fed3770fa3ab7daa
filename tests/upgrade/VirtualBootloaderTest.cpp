/*
 * Takes the upgrade steps, from query through import, erase and program to read back, against a
 * simulated bootloader. The helpers work on the shared bootState(): connecting comes first,
 * because the query reply supplies the memory ranges that size the images and bound later steps.
 * Fault tests connect normally, then make the bootloader misbehave and check the result and the
 * last console line.
 */
#include "BootBench.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <memory>

namespace {

constexpr uint32_t ProgramStart = VirtualBootloader::ProgramStart;
constexpr uint32_t ProgramEnd = ProgramStart + VirtualBootloader::ProgramLength;

// A firmware file: random code from 0x1000 to 0x5000 with a blank gap, and a tail at the
// very end of the program region.
QByteArray firmwareHex() {
    // The fixed seed gives the same file on each call.
    QRandomGenerator random(77);
    QByteArray text;
    // Writes one data record per 16 bytes. The address field has 16 bits, which suffices as all
    // runs lie below 0x10000. The runs leave 0x2000 to 0x20FF and 0x5000 to 0x7FEF out of the
    // file.
    auto addRun = [&](uint32_t from, uint32_t to) {
        for (uint32_t a = from; a < to; a += 16) {
            QByteArray data;
            for (uint32_t i = a; i < std::min(a + 16, to); ++i)
                data.append(char(random.bounded(256)));
            text += record(0, uint16_t(a), data) + "\r\n";
        }
    };
    addRun(0x1000, 0x2000);
    addRun(0x2100, 0x5000);
    addRun(0x7FF0, 0x8000);
    text += ":00000001FF\r\n";
    return text;
}

class VirtualBootloaderRun : public BootTest {
  protected:
    void SetUp() override {
        BootTest::SetUp();
        // The bench is created after the base SetUp and destroyed before the base TearDown, so it
        // lives within the base fixture's lifetime.
        bench = std::make_unique<BootBench>();
        bench->bootloader.setReportIntervalMs(0);
        // Fast enough for a 1000 ms erase, yet a reply bound of 200 ms that a loaded machine
        // or a sanitizer build still meets.
        TimeBase::setScale(0.2);
    }

    // What the upgrade window does when it is shown.
    void connectLikeTheWindow() {
        // A failed assertion here returns only from this helper, and the calling test goes on.
        ASSERT_TRUE(bench->ask(QueryDevice));
        ASSERT_TRUE(bench->ask(QueryExtendedInfo));
        useWindowLayout();
        const MemoryRangeRec &program = bootState().DeviceData.MemoryRanges[MemProgram];
        // Both images start blank, so bytes that an import or a read never touches compare as
        // 0xFF.
        bootState().ProgramData.assign(program.MemoryEnd + 128, 0xFF);
        bootState().ReadBackData.assign(program.MemoryEnd + 128, 0xFF);
    }

    bool importFirmware() {
        QBuffer file;
        file.setData(firmwareHex());
        file.open(QIODevice::ReadOnly);
        return ImportHexFile(file);
    }

    void programLikeTheWindow() {
        ASSERT_TRUE(EraseDevice());
        // This query is answered only once the erase is done, so it holds programming back until
        // then. Its long limit leaves room for the erase.
        ASSERT_TRUE(bench->ask(QueryDevice, 10000));
        const MemoryRangeRec &program = bootState().DeviceData.MemoryRanges[MemProgram];
        Program(program.MemoryStart, program.MemoryEnd, PacketDataFieldSize(bootState()),
                uint8_t(bootState().BytesPerAddressProgram),
                uint8_t(bootState().BytesPerWordProgram));
    }

    bool readBackLikeTheWindow() {
        const MemoryRangeRec &program = bootState().DeviceData.MemoryRanges[MemProgram];
        return GetData(program.MemoryStart, program.MemoryEnd, PacketDataFieldSize(bootState()),
                       BytesPerAddress(bootState()));
    }

    // Both buffers must be indexed by device address from 0 and reach at least ProgramEnd. Bytes
    // outside the program region are ignored.
    static bool sameOverProgramRegion(const uint8_t *a, const uint8_t *b) {
        return std::equal(a + ProgramStart, a + ProgramEnd, b + ProgramStart);
    }

    void TearDown() override {
        bench.reset();
        BootTest::TearDown();
    }

    std::unique_ptr<BootBench> bench;
};

TEST_F(VirtualBootloaderRun, TheQueryRepliesDescribeAPic18Part) {
    connectLikeTheWindow();

    const DeviceDataRec &device = bootState().DeviceData;
    EXPECT_EQ(device.PICFamily, PICFamilyType::ftPIC18);
    EXPECT_EQ(device.MemoryRanges[MemProgram].MemoryStart, 0x1000u);
    EXPECT_EQ(device.MemoryRanges[MemProgram].MemoryEnd, 0x8000u);
    EXPECT_EQ(device.MemoryRanges[MemConfig].MemoryStart, 0x300000u);
    EXPECT_EQ(device.MemoryRanges[MemConfig].MemoryEnd, 0x30000Eu);
    EXPECT_EQ(device.MemoryRanges[MemEEPROM].MemoryRange, MemNone);
    EXPECT_EQ(PacketDataFieldSize(bootState()), 58);
    EXPECT_EQ(BytesPerAddress(bootState()), 1);
    const TBootPacket &ext = bootState().ExtBootInfo;
    // These fields are little-endian: 0x1000 arrives as 0x00 followed by 0x10.
    EXPECT_EQ(ext[1] | ext[2] << 8, 0x1000);
    EXPECT_EQ(ext[11] | ext[12] << 8 | ext[13] << 16 | ext[14] << 24, 64);
}

TEST_F(VirtualBootloaderRun, ImportEraseProgramAndReadBackGiveTheSameImage) {
    connectLikeTheWindow();
    ASSERT_TRUE(importFirmware());
    // Programming can only clear bits, so flash full of zeros would stay zero and fail the
    // comparison if the erase did nothing.
    bench->bootloader.loadFlash(ProgramStart, QByteArray(0x7000, '\0')); // an old application

    programLikeTheWindow();
    EXPECT_TRUE(readBackLikeTheWindow());

    const ProgramDataType &written = bootState().ProgramData;
    const ProgramDataType &read = bootState().ReadBackData;
    EXPECT_TRUE(sameOverProgramRegion(read.data(), written.data()));
    // Comparing the flash itself as well catches programming and reading errors that cancel each
    // other out.
    EXPECT_TRUE(sameOverProgramRegion(
        reinterpret_cast<const uint8_t *>(bench->bootloader.flash().constData()), written.data()));
    EXPECT_EQ(read[0x2050], 0xFF) << "the gap in the file is erased flash";
    EXPECT_FALSE(bench->bootloader.hasPendingWrite());
    EXPECT_EQ(console.lines,
              (QStringList{"Hex File imported successfully.", "Erase Device...Please be patient",
                           "Program Device...Please be patient", "Downloaded PIC Data"}));

    ResetDevice();
    // The unplug arrives through the event loop, so the test has to process events until the
    // pointer is cleared.
    EXPECT_TRUE(waitForEvents([] { return linkState().BootLoaderHID == nullptr; }, 1000));
}

TEST_F(VirtualBootloaderRun, TheQueryAfterAnEraseIsAnsweredWhenTheEraseIsDone) {
    TimeBase::setScale(0.05); // the 1000 ms erase takes 50 ms
    connectLikeTheWindow();
    QElapsedTimer clock;
    // The clock starts before the erase and stops after the reply, so it spans the whole 50 ms.
    // The check below allows 5 ms of timer slack.
    clock.start();

    ASSERT_TRUE(EraseDevice());
    ASSERT_TRUE(bench->ask(QueryDevice, 10000));

    EXPECT_GE(clock.elapsed(), 45);
}

TEST_F(VirtualBootloaderRun, WithoutAnEraseProgrammingOnlyClearsBits) {
    connectLikeTheWindow();
    ASSERT_TRUE(importFirmware());
    // Each flash byte becomes the old value ANDed with the new one: writing 0xA5 over 0x0F leaves
    // 0x05.
    bench->bootloader.loadFlash(ProgramStart, QByteArray(0x7000, char(0x0F)));

    const MemoryRangeRec &program = bootState().DeviceData.MemoryRanges[MemProgram];
    Program(program.MemoryStart, program.MemoryEnd, 58, 1, 2);
    ASSERT_TRUE(readBackLikeTheWindow());

    const ProgramDataType &read = bootState().ReadBackData;
    const ProgramDataType &written = bootState().ProgramData;
    EXPECT_FALSE(sameOverProgramRegion(read.data(), written.data()));
    EXPECT_EQ(read[0x1000], written[0x1000] & 0x0F);
}

TEST_F(VirtualBootloaderRun, AnUnpluggedBootloaderEndsTheReadAtOnce) {
    connectLikeTheWindow();
    // The scale is raised only after connecting. Finishing within 15 s then shows that the read
    // ended because of the unplug and not the time-out.
    TimeBase::setScale(30); // a reply time-out would take 30 s
    // The region takes 495 blocks of 58 bytes, so 40 reports end well inside the read.
    bench->bootloader.setUnplugAfterReports(40);
    QElapsedTimer clock;
    clock.start();

    EXPECT_FALSE(readBackLikeTheWindow());

    EXPECT_LT(clock.elapsed(), 15000);
    EXPECT_EQ(linkState().BootLoaderHID, nullptr);
    EXPECT_EQ(console.lines.last(), "The bootloader left the bus: read back stopped");
}

TEST_F(VirtualBootloaderRun, ASilentBootloaderEndsTheReadAfterTheTimeout) {
    connectLikeTheWindow();
    // Silence starts after the connection, since the queries need their replies.
    bench->bootloader.setSilent(true);

    EXPECT_FALSE(readBackLikeTheWindow());

    EXPECT_EQ(console.lines.last(), "No reply from the bootloader: read back stopped");
}

TEST_F(VirtualBootloaderRun, AnOversizedReplyReadsNothing) {
    connectLikeTheWindow();
    bench->bootloader.setReplyFault(BootReplyFault::OversizedSize);
    // A size of 250 exceeds the 58-byte data field. The reply must be rejected before anything is
    // copied, which leaves the read-back image blank.
    bench->bootloader.setOversizedSize(250);

    EXPECT_FALSE(readBackLikeTheWindow());

    EXPECT_EQ(console.lines.last(), "Bad reply from the bootloader (Size 250): read back stopped");
    const ProgramDataType &read = bootState().ReadBackData;
    EXPECT_TRUE(std::all_of(read.begin(), read.end(), [](uint8_t b) { return b == 0xFF; }));
}

TEST_F(VirtualBootloaderRun, CorruptedDataShowsInTheReadBack) {
    connectLikeTheWindow();
    ASSERT_TRUE(importFirmware());
    programLikeTheWindow();
    // The fault is set after programming, so the flash is correct and only the replies are
    // altered.
    bench->bootloader.setReplyFault(BootReplyFault::CorruptedData);

    EXPECT_TRUE(readBackLikeTheWindow());

    const ProgramDataType &read = bootState().ReadBackData;
    // The read still succeeds, and only the comparison reveals the inverted first byte. The cast
    // is needed because ~ works on int: ~0x12 becomes 0xED only after narrowing.
    EXPECT_EQ(read[0x1000], uint8_t(~bootState().ProgramData[0x1000]));
    EXPECT_EQ(read[0x1001], bootState().ProgramData[0x1001]);
}

TEST_F(VirtualBootloaderRun, RepliesWithAWrongCodeAreNoReplies) {
    bench->bootloader.setReplyFault(BootReplyFault::CorruptedCode);

    EXPECT_FALSE(bench->ask(QueryDevice));
    // The reply with the wrong code is not stored either, so BootInfo keeps its initial 0.
    EXPECT_EQ(bootState().BootInfo[0], 0);
}

} // namespace
