/*
 * Calls Program on a chosen image and checks the packets that a fake device records. The fixture
 * attaches the device and starts with a blank image, and the tests fill parts of it before
 * programming. Together they pin down how the range is cut into blocks, how blank blocks are
 * skipped and how each run of data is closed by a PROGRAM_COMPLETE. Others cover bad arguments,
 * failing writes and a device that disappears midway.
 */
#include "BootTestSupport.h"

#include <QRandomGenerator>

namespace {

// Holds what precedes the data field of a packet, so that a whole exchange can be compared as one
// vector.
struct Header {
    uint8_t command;
    uint32_t address;
    uint8_t size;
    bool operator==(const Header &) const = default;
};

// GoogleTest uses this operator to print mismatches. The casts to int keep the uint8_t fields from
// being printed as characters.
std::ostream &operator<<(std::ostream &out, const Header &header) {
    return out << "{cmd " << int(header.command) << ", 0x" << std::hex << header.address << std::dec
               << ", size " << int(header.size) << "}";
}

// A bootloader that leaves the bus after a number of good writes: every later write fails,
// and the unplug reaches the program through the event loop, as the device events bring it.
class LeavingBootDevice : public FakeBootDevice {
  public:
    explicit LeavingBootDevice(int goodWrites) : m_goodWrites(goodWrites) {}

    // The limit is checked after the base call, so the write that reaches it still succeeds: with
    // 25 good writes, number 26 is the first to fail. Failed writes are recorded in sent too, so
    // the equality holds just once and a single unplug is queued.
    bool WriteFile(const uint8_t *data, int toWrite) override {
        const bool written = FakeBootDevice::WriteFile(data, toWrite);
        if (int(sent.size()) == m_goodWrites) {
            failWrites = true;
            // The queued call clears BootLoaderHID only when events are next processed, not inside
            // this write.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [] { linkState().BootLoaderHID = nullptr; },
                Qt::QueuedConnection);
        }
        return written;
    }

  private:
    const int m_goodWrites;
};

constexpr uint32_t Start = 0x1000;
constexpr uint32_t End = 0x8000;

class ProgramDevice : public BootTest {
  protected:
    void SetUp() override {
        BootTest::SetUp();
        attach(device);
        // The image reaches 128 bytes beyond End, and all of it starts blank.
        bootState().ProgramData.assign(0x8080, 0xFF);
    }

    std::vector<Header> headers() const {
        std::vector<Header> result;
        for (const TBootPacket &packet : device.sent)
            result.push_back({packet[0], packetAddress(packet), packet[5]});
        return result;
    }

    // The end is exclusive and must lie within ProgramData. The start address is the seed, so
    // refilling the same range gives the same bytes. Since no filled byte is 0xFF, even one of
    // them makes its block count as data.
    static void fillImage(uint32_t from, uint32_t to) {
        QRandomGenerator random(from);
        for (uint32_t a = from; a < to; ++a)
            bootState().ProgramData[a] = uint8_t(random.bounded(0xFF)); // never 0xFF
    }

    FakeBootDevice device;
};

TEST_F(ProgramDevice, AFullRegionGoesOutIn494FullBlocksAndAShortLastOne) {
    fillImage(Start, End);

    Program(Start, End, 58, 1, 2);

    // The region has 0x7000 = 28672 bytes, which is 494 * 58 + 20. That makes 495 data packets and
    // one closing complete.
    ASSERT_EQ(device.sent.size(), 496u);
    const ProgramDataType &image = bootState().ProgramData;
    for (int k = 0; k < 494; ++k) {
        const TBootPacket &packet = device.sent[k];
        const uint32_t address = Start + 58 * k;
        ASSERT_EQ((Header{packet[0], packetAddress(packet), packet[5]}),
                  (Header{PROGRAM_DEVICE, address, 58}));
        // The data field runs from byte 6 to byte 63, so a full block of 58 bytes fills it.
        ASSERT_TRUE(std::equal(packet.begin() + 6, packet.end(), image.begin() + address));
    }
    // A short block sits at the end of the data field: 20 bytes take 44 to 63, and 6 to 43 are
    // filled with 0xFF. Its address is 0x1000 + 494 * 58 = 0x7FEC.
    const TBootPacket &last = device.sent[494];
    EXPECT_EQ((Header{last[0], packetAddress(last), last[5]}),
              (Header{PROGRAM_DEVICE, 0x7FEC, 20}));
    EXPECT_TRUE(
        std::all_of(last.begin() + 6, last.begin() + 44, [](uint8_t b) { return b == 0xFF; }));
    EXPECT_TRUE(std::equal(last.begin() + 44, last.end(), image.begin() + 0x7FEC));

    // The complete at the end of the range repeats the address and data of the last block, with
    // size 0.
    const TBootPacket &closing = device.sent[495];
    EXPECT_EQ((Header{closing[0], packetAddress(closing), closing[5]}),
              (Header{PROGRAM_COMPLETE, 0x7FEC, 0}));
    EXPECT_TRUE(std::equal(closing.begin() + 6, closing.end(), last.begin() + 6));
    EXPECT_EQ(console.lines, QStringList{"Program Device...Please be patient"});
}

TEST_F(ProgramDevice, ProgressCountsEveryBlockOfTheRange) {
    std::vector<std::pair<uint32_t, uint32_t>> progress;
    // The image is blank here, so progress counts blocks that are skipped as well as those sent.
    // The closing complete is not counted.
    Program(Start, End, 58, 1, 2,
            [&](uint32_t done, uint32_t total) { progress.emplace_back(done, total); });

    ASSERT_EQ(progress.size(), 495u);
    EXPECT_EQ(progress.front(), std::make_pair(1u, 495u));
    EXPECT_EQ(progress.back(), std::make_pair(495u, 495u));
}

TEST_F(ProgramDevice, DataInTheFirst100BytesOnly) {
    fillImage(Start, Start + 100);

    Program(Start, End, 58, 1, 2);

    // The second block holds the remaining 42 bytes and 16 blank ones. The complete carries the
    // address of the first blank block, 0x1000 + 2 * 58 = 0x1074.
    EXPECT_EQ(headers(), (std::vector<Header>{{PROGRAM_DEVICE, 0x1000, 58},
                                              {PROGRAM_DEVICE, 0x103A, 58},
                                              {PROGRAM_COMPLETE, 0x1074, 0}}));
    const TBootPacket &second = device.sent[1];
    EXPECT_TRUE(std::all_of(second.end() - 16, second.end(), [](uint8_t b) { return b == 0xFF; }));
    // Byte 47 is the last filled one: 6 + 42 - 1.
    EXPECT_NE(second[63 - 16], 0xFF);
    const TBootPacket &complete = device.sent[2];
    EXPECT_TRUE(
        std::all_of(complete.begin() + 6, complete.end(), [](uint8_t b) { return b == 0xFF; }));
}

TEST_F(ProgramDevice, ABlankImageSendsOnlyTheClosingComplete) {
    Program(Start, End, 58, 1, 2);

    // Even with nothing to write, one complete goes out with the address of the last block.
    EXPECT_EQ(headers(), (std::vector<Header>{{PROGRAM_COMPLETE, 0x7FEC, 0}}));
    EXPECT_TRUE(std::all_of(device.sent[0].begin() + 6, device.sent[0].end(),
                            [](uint8_t b) { return b == 0xFF; }));
}

TEST_F(ProgramDevice, EachRunOfWrittenBlocksIsClosed) {
    // A single filled byte is enough to send blocks 3 and 494 whole. Block 3 starts at 0x1000 +
    // 174 = 0x10AE, and its complete names the blank block after it, 0x10E8. The last run reaches
    // the end of the range, so its complete repeats 0x7FEC instead.
    fillImage(Start, Start + 58);                  // block 0
    fillImage(Start + 3 * 58, Start + 3 * 58 + 1); // block 3
    fillImage(0x7FFF, 0x8000);                     // the last block

    Program(Start, End, 58, 1, 2);

    EXPECT_EQ(headers(), (std::vector<Header>{{PROGRAM_DEVICE, 0x1000, 58},
                                              {PROGRAM_COMPLETE, 0x103A, 0},
                                              {PROGRAM_DEVICE, 0x10AE, 58},
                                              {PROGRAM_COMPLETE, 0x10E8, 0},
                                              {PROGRAM_DEVICE, 0x7FEC, 20},
                                              {PROGRAM_COMPLETE, 0x7FEC, 0}}));
    EXPECT_TRUE(
        std::equal(device.sent[5].begin() + 6, device.sent[5].end(), device.sent[4].begin() + 6));
}

TEST_F(ProgramDevice, AShortBlockIsPaddedToAWholeWord) {
    fillImage(Start, Start + 21);

    // With 2-byte words, 21 bytes round up to 22. The block then starts at byte 64 - 22 = 42, and
    // byte 63 is the padding.
    Program(Start, Start + 21, 58, 1, 2);

    ASSERT_EQ(headers(),
              (std::vector<Header>{{PROGRAM_DEVICE, 0x1000, 22}, {PROGRAM_COMPLETE, 0x1000, 0}}));
    const TBootPacket &block = device.sent[0];
    EXPECT_TRUE(std::equal(block.begin() + 42, block.begin() + 63,
                           bootState().ProgramData.begin() + Start));
    EXPECT_EQ(block[63], 0xFF);
    EXPECT_EQ(block[41], 0xFF);
}

TEST_F(ProgramDevice, APacketSizeIsLoweredToWholeWords) {
    fillImage(Start, Start + 112);

    // A size of 57 drops to 56, so 112 bytes make exactly two blocks.
    Program(Start, Start + 112, 57, 1, 2);

    EXPECT_EQ(headers(), (std::vector<Header>{{PROGRAM_DEVICE, 0x1000, 56},
                                              {PROGRAM_DEVICE, 0x1038, 56},
                                              {PROGRAM_COMPLETE, 0x1038, 0}}));
}

TEST_F(ProgramDevice, APacketSizeBeyondTheDataFieldIsCut) {
    fillImage(Start, Start + 116);

    // A size of 200 is cut to the 58 bytes of the data field, and 116 bytes make two blocks.
    Program(Start, Start + 116, 200, 1, 2);

    EXPECT_EQ(headers(), (std::vector<Header>{{PROGRAM_DEVICE, 0x1000, 58},
                                              {PROGRAM_DEVICE, 0x103A, 58},
                                              {PROGRAM_COMPLETE, 0x103A, 0}}));
}

// The lines member lists the entire expected console output, not just the error.
struct BadArguments {
    const char *why;
    uint32_t start, end;
    uint8_t packetSize, bytesPerAddress, bytesPerWord;
    QStringList lines;
};

TEST_F(ProgramDevice, BadArgumentsSendNothingAndNeverLoop) {
    fillImage(Start, End);
    const QString started = "Program Device...Please be patient";
    // The first four cases end with only the start message. The other three add a line naming the
    // size: a 2-byte packet, for example, cannot hold one 4-byte address.
    const std::vector<BadArguments> cases = {
        {"no bytes per address", Start, End, 58, 0, 2, {started}},
        {"start above end", End, Start, 58, 1, 2, {started}},
        {"no bytes per word", Start, End, 58, 1, 0, {started}},
        {"empty range", Start, Start, 58, 1, 2, {started}},
        {"packet size 0",
         Start,
         End,
         0,
         1,
         2,
         {started, "Program Device stopped: packet size 0 is too small"}},
        {"packet smaller than a word",
         Start,
         End,
         1,
         1,
         2,
         {started, "Program Device stopped: packet size 1 is too small"}},
        {"block smaller than an address",
         Start,
         End,
         2,
         4,
         2,
         {started, "Program Device stopped: packet size 2 is too small"}},
    };
    for (const BadArguments &bad : cases) {
        SCOPED_TRACE(bad.why);
        device.sent.clear();
        console.lines.clear();

        Program(bad.start, bad.end, bad.packetSize, bad.bytesPerAddress, bad.bytesPerWord);

        EXPECT_TRUE(device.sent.empty());
        EXPECT_EQ(console.lines, bad.lines);
    }
}

TEST_F(ProgramDevice, ARangePastTheImageIsSentBlank) {
    // The image ends 16 bytes into the first block. Those bytes land in 6 to 21 of the packet, the
    // rest is sent as 0xFF, and later blocks count as blank.
    bootState().ProgramData.assign(Start + 16, 0xFF);
    fillImage(Start, Start + 16);

    Program(Start, End, 58, 1, 2);

    ASSERT_EQ(headers(),
              (std::vector<Header>{{PROGRAM_DEVICE, 0x1000, 58}, {PROGRAM_COMPLETE, 0x103A, 0}}));
    EXPECT_TRUE(std::all_of(device.sent[0].begin() + 22, device.sent[0].end(),
                            [](uint8_t b) { return b == 0xFF; }));
}

TEST_F(ProgramDevice, ARegionAtTheTopOfTheAddressSpaceEnds) {
    // The last block starts at 0xFFFFFF00 + 4 * 58 = 0xFFFFFFE8. One more step of 58 would wrap to
    // 0x22 in 32 bits, which is below the end again, so a plain address comparison would keep
    // looping.
    Program(0xFFFFFF00, 0xFFFFFFFF, 58, 1, 2);

    EXPECT_EQ(headers(), (std::vector<Header>{{PROGRAM_COMPLETE, 0xFFFFFFE8, 0}}));
}

TEST_F(ProgramDevice, AFailedCompleteForAGapEndsProgramming) {
    fillImage(Start, Start + 58);
    fillImage(Start + 3 * 58, Start + 4 * 58);
    // The failed data write alone does not stop the run, but the failed complete for the gap does,
    // so the block at 0x10AE is not sent.
    device.failWrites = true;

    Program(Start, End, 58, 1, 2);

    EXPECT_EQ(headers(),
              (std::vector<Header>{{PROGRAM_DEVICE, 0x1000, 58}, {PROGRAM_COMPLETE, 0x103A, 0}}));
}

TEST_F(ProgramDevice, ABootloaderLeavingTheBusStopsProgrammingAtOnce) {
    // Data blocks run into the closing complete; a gap ends the first run early.
    struct Case {
        const char *why;
        uint32_t blankFrom, blankTo;
        int goodWrites;
    };
    // In the second case write 1 is block 0 and write 2, which fails, is the complete for the
    // blank block 1. In the third all 495 data blocks succeed and only the closing complete fails.
    // Blank bounds of 0 and 0 make the fill below do nothing.
    for (const Case &c : {Case{"during a run of blocks", 0, 0, 25},
                          Case{"at the complete that closes a run", Start + 58, Start + 2 * 58, 1},
                          Case{"at the closing complete", 0, 0, 495}}) {
        SCOPED_TRACE(c.why);
        // Refilling on every pass removes the gap that the second case leaves.
        fillImage(Start, End);
        std::fill(bootState().ProgramData.begin() + c.blankFrom,
                  bootState().ProgramData.begin() + c.blankTo, uint8_t(0xFF));
        console.lines.clear();
        LeavingBootDevice leaving(c.goodWrites);
        // The previous pass ended with BootLoaderHID null, so a device has to be attached each
        // time.
        attach(leaving);

        EXPECT_FALSE(Program(Start, End, 58, 1, 2));

        // The first failed write is the last one.
        EXPECT_EQ(leaving.sent.size(), size_t(c.goodWrites) + 1);
        EXPECT_EQ(console.lines,
                  (QStringList{"Program Device...Please be patient",
                               "Program Device stopped: the bootloader left the bus"}));
    }
}

TEST_F(ProgramDevice, FailedWritesToABootloaderThatStaysDoNotStopProgramming) {
    fillImage(Start, End);
    // The device stays attached and the full image has no gap, so Program sends all 496 packets
    // and still returns true.
    device.failWrites = true;

    EXPECT_TRUE(Program(Start, End, 58, 1, 2));

    EXPECT_EQ(device.sent.size(), 496u);
    EXPECT_EQ(console.lines, QStringList{"Program Device...Please be patient"});
}

TEST_F(ProgramDevice, WithoutABootloaderNothingIsWritten) {
    // This undoes the attachment made in SetUp, leaving the fake device only as a witness that
    // nothing is sent.
    linkState().BootLoaderHID = nullptr;
    fillImage(Start, End);

    Program(Start, End, 58, 1, 2);

    EXPECT_TRUE(device.sent.empty());
    EXPECT_EQ(console.lines, QStringList{"Program Device...Please be patient"});
}

} // namespace
