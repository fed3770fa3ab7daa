// The firmware operations as a program without windows runs them: the virtual bootloader on
// a virtual bus, or a scripted one where a reply must be one the virtual part never sends.

#include "upgrade/FirmwareOperations.h"
#include "BootBench.h"

#include <QFile>
#include <QTemporaryDir>
#include <memory>

namespace {

constexpr uint32_t ProgramStart = VirtualBootloader::ProgramStart;
constexpr uint32_t ProgramEnd = ProgramStart + VirtualBootloader::ProgramLength;

// Every byte of the program region holds data, 16 bytes a record.
QByteArray fullImageHex() {
    QByteArray text;
    for (uint32_t a = ProgramStart; a < ProgramEnd; a += 16) {
        QByteArray data;
        // The mask keeps the bytes below 0x80, so none equals the blank value 0xFF or the 0xAA
        // that the failing verify loads into the flash. Address 0x1000 gives 0x7003 & 0x7F = 0x03,
        // the next one 0x0A.
        for (uint32_t i = a; i < a + 16; ++i)
            data.append(char((i * 7 + 3) & 0x7F));
        // The region ends at 0x8000, so the 16-bit address field is enough and the file needs no
        // address records.
        text += record(0, uint16_t(a), data) + "\r\n";
    }
    return text + ":00000001FF\r\n";
}

void putLittleEndian(THIDPktData &packet, int at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        packet[at + i] = uint8_t(value >> (8 * i));
}

struct Phase {
    FirmwarePhase phase;
    uint32_t done, total;
    bool operator==(const Phase &) const = default;
};

// Drives one FirmwareOperations object and records its progress reports in phases. SetUp() here
// attaches no device: a test picks the virtual bootloader or, in ScriptedQueryRun, a scripted one.
class FirmwareOperationsRun : public BootTest {
  protected:
    void SetUp() override {
        BootTest::SetUp();
        TimeBase::setScale(0.2);
        ASSERT_TRUE(dir.isValid());
        operations.setProgress([this](FirmwarePhase phase, uint32_t done, uint32_t total) {
            phases.push_back({phase, done, total});
        });
    }

    void TearDown() override {
        // Destroyed before the base class cleans up; left to the member's own destructor, it would
        // go only afterwards.
        bench.reset();
        BootTest::TearDown();
    }

    void attachVirtualBootloader() {
        bench = std::make_unique<BootBench>();
        bench->bootloader.setReportIntervalMs(0);
    }

    // Goes through a real file, closed before the import so that the written bytes are flushed and
    // the QFile handed over is not open. A second call in the same test overwrites the first file.
    HexImportResult importFile(const QByteArray &content) {
        QFile file(dir.filePath(QStringLiteral("firmware.hex")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
        file.close();
        return operations.importHexFile(file);
    }

    // Phases seen, with the block counts of the first and the last report of each.
    std::vector<Phase> phaseOutline() const {
        std::vector<Phase> outline;
        for (size_t i = 0; i < phases.size(); ++i) {
            // A phase with a single report is first and last at once and is pushed once, as Erase
            // is; Program with many reports gives two entries.
            const bool first = i == 0 || phases[i - 1].phase != phases[i].phase;
            const bool last = i + 1 == phases.size() || phases[i + 1].phase != phases[i].phase;
            if (first || last)
                outline.push_back(phases[i]);
        }
        return outline;
    }

    QTemporaryDir dir;
    std::unique_ptr<BootBench> bench;
    FirmwareOperations operations;
    std::vector<Phase> phases;
};

// 0x8080 is the region's end, 0x8000, plus 128 spare bytes. Both images get that size and are
// blanked to 0xFF.
TEST_F(FirmwareOperationsRun, ConnectingSizesBothImagesAndShowsTheRegions) {
    attachVirtualBootloader();

    ASSERT_TRUE(operations.connect());

    EXPECT_EQ(console.lines, QStringList{"Device bootloader connected..."});
    EXPECT_EQ(operations.imageSize(), 0x8080u);
    EXPECT_EQ(bootState().ProgramData, ProgramDataType(0x8080, 0xFF));
    EXPECT_EQ(bootState().ReadBackData, ProgramDataType(0x8080, 0xFF));
    const auto &regions = operations.regions();
    EXPECT_EQ(regions[MemProgram].MemoryRange, MemProgram);
    EXPECT_EQ(regions[MemProgram].MemoryStart, ProgramStart);
    EXPECT_EQ(regions[MemProgram].MemoryEnd, ProgramEnd);
    EXPECT_EQ(regions[MemConfig].MemoryStart, 0x300000u);
}

// The 0x7000 = 28672 bytes make 494 blocks of 58 and a last one of 20, hence 495. Connecting comes
// first because the import places bytes by the regions it learns.
TEST_F(FirmwareOperationsRun, AnUpgradeErasesProgramsAndVerifiesWithProgressForEachPhase) {
    attachVirtualBootloader();
    ASSERT_TRUE(operations.connect());
    ASSERT_EQ(importFile(fullImageHex()), HexImportResult::Imported);

    ASSERT_TRUE(operations.eraseAndProgram());
    const VerifyResult result = operations.verify();

    EXPECT_TRUE(result.passed());
    EXPECT_EQ(result.differences, 0u);
    EXPECT_TRUE(result.firstDifferences.empty());
    EXPECT_EQ(console.lines,
              (QStringList{"Device bootloader connected...", "Hex File imported successfully.",
                           "Erase Device...Please be patient", "Erase Complete!",
                           "Program Device...Please be patient", "Program Complete!",
                           "Beginning verify, please wait.....", "Downloaded PIC Data",
                           "Verify passed!"}));
    EXPECT_EQ(phaseOutline(), (std::vector<Phase>{{FirmwarePhase::Erase, 0, 0},
                                                  {FirmwarePhase::Program, 0, 0},
                                                  {FirmwarePhase::Program, 495, 495},
                                                  {FirmwarePhase::Verify, 0, 0},
                                                  {FirmwarePhase::Verify, 495, 495}}));
}

TEST_F(FirmwareOperationsRun, AFailedVerifyNamesTheFirstDifferingAddresses) {
    attachVirtualBootloader();
    ASSERT_TRUE(operations.connect());
    ASSERT_EQ(importFile(fullImageHex()), HexImportResult::Imported);
    ASSERT_TRUE(operations.eraseAndProgram());
    // The device has handled every block once its read-back has come.
    ASSERT_TRUE(operations.verify().passed());
    // Two bytes early in the region, and a run of 20 at its end.
    bench->bootloader.loadFlash(0x1234, QByteArray(1, '\xAA'));
    bench->bootloader.loadFlash(0x2000, QByteArray(1, '\xAA'));
    // The run starts at 0x7FEC, where the last, 20-byte block begins, so the short block is
    // covered too. loadFlash() alters the device while ProgramData keeps the imported bytes.
    bench->bootloader.loadFlash(ProgramEnd - 20, QByteArray(20, '\xAA'));

    const VerifyResult result = operations.verify();

    EXPECT_TRUE(result.readBack);
    EXPECT_FALSE(result.passed());
    // 1 + 1 + 20: the count covers the whole region, although the list of addresses stops at
    // ListedDifferences.
    EXPECT_EQ(result.differences, 22u);
    std::vector<uint32_t> expected{0x1234, 0x2000};
    for (uint32_t a = ProgramEnd - 20; expected.size() < FirmwareOperations::ListedDifferences; ++a)
        expected.push_back(a);
    EXPECT_EQ(result.firstDifferences, expected);
    EXPECT_EQ(console.lines.last(), QStringLiteral("Verify failed!"));
}

// A bootloader whose query reply the test writes: packet size, bytes per address and the
// first region.
class ScriptedQueryRun : public FirmwareOperationsRun {
  protected:
    void answerQueries(uint8_t packetSize, uint8_t bytesPerAddress, uint32_t start,
                       uint32_t length) {
        attach(device);
        // The lambda copies the arguments because it runs after this method has returned.
        device.respond = [=](const TBootPacket &packet) {
            THIDPktData reply{};
            reply[0] = packet[0];
            if (packet[0] == QUERY_DEVICE) {
                reply[1] = packetSize;
                reply[2] = bytesPerAddress;
                // The first region slot has its type at byte 3, start at 4 and length at 8. The
                // slots behind it stay zero.
                reply[3] = MemProgram;
                putLittleEndian(reply, 4, start);
                putLittleEndian(reply, 8, length);
            }
            if (packet[0] == QUERY_DEVICE || packet[0] == QUERY_EXTENDED_INFO)
                DispatchBootPacket(reply);
        };
    }

    FakeBootDevice device;
};

TEST_F(ScriptedQueryRun, AFirstRegionBeyondWhatTheProgramCanHoldIsNoConnection) {
    struct Case {
        const char *why;
        uint32_t start, length;
        bool connects;
    };
    // The end plus 128 spare bytes must fit in MaxImageSize: the second case needs MaxImageSize -
    // 127 + 128, one too many. In 32 bits 0xFFFFF000 + 0x2000 wraps to 0x1000 and 0xFFFFFFFF + 1
    // to 0, so a plain check of the sum would take both for small regions.
    const std::vector<Case> cases = {
        {"the usual part", 0x1000, 0x7000, true},
        {"one byte too many with the 128 spare bytes", 0, MaxImageSize - 127, false},
        {"an end that wraps around 32 bits", 0xFFFFF000, 0x2000, false},
        {"a start at the top of the address space", 0xFFFFFFFF, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        resetBootState();
        // A small marked image: if a refused connection resized or blanked it, the comparison
        // below would fail.
        bootState().ProgramData.assign(16, 0x5A);
        console.lines.clear();
        answerQueries(58, 1, c.start, c.length);

        EXPECT_EQ(operations.connect(), c.connects);

        EXPECT_EQ(console.lines, QStringList{c.connects ? "Device bootloader connected..."
                                                        : "Device bootloader connection FAILED!"});
        if (c.connects) {
            EXPECT_EQ(operations.imageSize(), c.start + c.length + 128);
        } else {
            EXPECT_EQ(bootState().ProgramData, ProgramDataType(16, 0x5A)) << "images untouched";
        }
    }
}

// The values come in through QueryDevice() because connect() refuses a region whose end wraps
// around. In the last case 0x1000 + 0xFFFFFFFF wraps to 0x0FFF, one below the start.
TEST_F(ScriptedQueryRun, AVerifyWhoseReadBackCannotStartSaysWhy) {
    struct Case {
        uint8_t packetSize, bytesPerAddress;
        uint32_t start, length;
        QString reason;
    };
    const std::vector<Case> cases = {
        {0, 1, 0x1000, 0x7000, "Read back stopped: the bootloader's packet size is 0"},
        {58, 0, 0x1000, 0x7000, "Read back stopped: the bootloader's bytes per address is 0"},
        {58, 1, 0x1000, 0xFFFFFFFF,
         "Read back stopped: the program region ends at 00000FFF, before its start 00001000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason.toStdString());
        answerQueries(c.packetSize, c.bytesPerAddress, c.start, c.length);
        // Cleared first, or the flag left by an earlier case would end the wait before this reply
        // has come.
        bootState().PICResponseReceived = false;
        QueryDevice();
        ASSERT_TRUE(waitForEvents([] { return bootState().PICResponseReceived; }, 1000));
        // The query itself was recorded as sent; without this the check that verify() sends
        // nothing would fail.
        device.sent.clear();
        console.lines.clear();

        const VerifyResult result = operations.verify();

        EXPECT_FALSE(result.readBack);
        EXPECT_FALSE(result.passed());
        EXPECT_TRUE(device.sent.empty());
        EXPECT_EQ(console.lines,
                  (QStringList{"Beginning verify, please wait.....", c.reason, "Verify failed!"}));
    }
}

} // namespace
