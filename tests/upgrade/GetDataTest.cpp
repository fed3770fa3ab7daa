/*
 * Runs GetData(), which copies a device's program region into ReadBackData, against a fake device
 * whose replies the tests shape. A request carries an address and a size; the fake answers through
 * DispatchBootPacket(), and GetData() stores the bytes before it sends the next request. The tests
 * check the requests, the stored bytes and the console lines for whole and odd-sized regions,
 * refused arguments, impossible reply sizes, silence and a lost link.
 */
#include "BootTestSupport.h"

#include <QElapsedTimer>
#include <QTimer>

namespace {

constexpr uint32_t Start = 0x1000;
constexpr uint32_t End = 0x8000;

// Adding the high address byte makes neighbouring 256-byte pages differ: 0x1000 gives 0x10 and
// 0x1100 gives 0x11, where address * 13 alone gives 0 for both. Data stored one page off is thus
// noticed.
uint8_t deviceByte(uint32_t address) { return uint8_t(address * 13 + (address >> 8)); }

class ReadBack : public BootTest {
  protected:
    void SetUp() override {
        BootTest::SetUp();
        attach(device);
        bootState().ReadBackData.assign(0x8080, 0xFF);
        // Data sits at the end of the 64-byte reply: 20 bytes fill 44 to 63, and 6 to 43 get 0xEE.
        // With 58 bytes the data starts at 6 and there is no filler.
        answerWith([](uint32_t address, uint8_t size) {
            THIDPktData reply = getDataReply(address, size, deviceByte);
            // Bytes in front of right-justified data are not data.
            for (int i = 6; i < 64 - size; ++i)
                reply[i] = 0xEE;
            return reply;
        });
    }

    // Every GET_DATA gets the reply that make() builds.
    void answerWith(std::function<THIDPktData(uint32_t, uint8_t)> make) {
        device.respond = [make](const TBootPacket &packet) {
            if (packet[0] == GET_DATA)
                DispatchBootPacket(make(packetAddress(packet), packet[5]));
        };
    }

    // The end address is exclusive, and the image must reach that far.
    bool readBackMatches(uint32_t from, uint32_t to) const {
        for (uint32_t a = from; a < to; ++a) {
            if (bootState().ReadBackData[a] != deviceByte(a))
                return false;
        }
        return true;
    }

    FakeBootDevice device;
};

// 494 requests of 58 bytes cover 28652 of the 28672 bytes, so the last asks for 20 from 0x1000 +
// 28652 = 0x7FEC.
TEST_F(ReadBack, TheProgramRegionIsReadIn495RequestsOneAtATime) {
    EXPECT_TRUE(GetData(Start, End, 58, 1));

    ASSERT_EQ(device.sent.size(), 495u);
    for (size_t k = 0; k < device.sent.size(); ++k) {
        const TBootPacket &request = device.sent[k];
        const uint8_t expectedSize = k < 494 ? 58 : 20;
        ASSERT_EQ(request[0], GET_DATA);
        ASSERT_EQ(packetAddress(request), Start + 58 * k);
        ASSERT_EQ(request[5], expectedSize);
        ASSERT_TRUE(
            std::all_of(request.begin() + 6, request.end(), [](uint8_t b) { return b == 0; }));
        // The request went out only after the previous one had its reply.
        ASSERT_EQ(device.unansweredAtWrite[k], 0);
    }
    EXPECT_EQ(packetAddress(device.sent.back()), 0x7FECu);
    EXPECT_TRUE(readBackMatches(Start, End));
    // SetUp() made the image 0x8080 bytes long; the read cuts it to the larger of 32768 and the
    // region's end.
    EXPECT_EQ(bootState().ReadBackData.size(), 32768u);
    EXPECT_EQ(console.lines, QStringList{"Downloaded PIC Data"});
}

TEST_F(ReadBack, ProgressCountsEveryReply) {
    std::vector<std::pair<uint32_t, uint32_t>> progress;
    EXPECT_TRUE(GetData(Start, End, 58, 1, [&](uint32_t done, uint32_t total) {
        progress.emplace_back(done, total);
    }));

    ASSERT_EQ(progress.size(), 495u);
    // The count starts at 1, as the first report follows the first reply.
    EXPECT_EQ(progress.front(), std::make_pair(1u, 495u));
    EXPECT_EQ(progress.back(), std::make_pair(495u, 495u));
}

TEST_F(ReadBack, RightJustifiedRepliesOf20And58Bytes) {
    EXPECT_TRUE(GetData(0x2000, 0x2000 + 20, 58, 1));
    EXPECT_TRUE(readBackMatches(0x2000, 0x2014));
    // The byte after the region keeps its old value, so no more than the 20 stated bytes were
    // copied.
    EXPECT_EQ(bootState().ReadBackData[0x2014], 0xFF);
    EXPECT_EQ(bootState().GetDataReply[5], 20);

    EXPECT_TRUE(GetData(0x3000, 0x3000 + 58, 58, 1));
    EXPECT_TRUE(readBackMatches(0x3000, 0x303A));
    EXPECT_EQ(bootState().ReadBackData[0x303A], 0xFF);
}

TEST_F(ReadBack, TheAddressFollowsTheSizeTheReplyStates) {
    // The device hands over 10 bytes whatever is asked. GetData() must move on by the 10 received,
    // not the 58 requested, or it would leave gaps; 100 bytes then take ten requests, the last for
    // the 10 that remain.
    answerWith([](uint32_t address, uint8_t) { return getDataReply(address, 10, deviceByte); });

    EXPECT_TRUE(GetData(Start, Start + 100, 58, 1));

    ASSERT_EQ(device.sent.size(), 10u);
    EXPECT_EQ(packetAddress(device.sent[9]), Start + 90);
    EXPECT_EQ(device.sent[9][5], 10);
    EXPECT_TRUE(readBackMatches(Start, Start + 100));
}

TEST_F(ReadBack, ReadBackDataHoldsAtLeast32768BytesAndTheWholeRegion) {
    bootState().ReadBackData.assign(16, 0x5A);
    // Even an empty region resizes the image: old bytes stay and the added ones are zero.
    GetData(Start, Start, 58, 1);
    EXPECT_EQ(bootState().ReadBackData.size(), 32768u);
    EXPECT_EQ(bootState().ReadBackData[15], 0x5A);
    EXPECT_EQ(bootState().ReadBackData[16], 0x00);

    // The end 0x10000 lies past 32768, so here the region decides the size.
    EXPECT_TRUE(GetData(0xFFC0, 0x10000, 58, 1));
    EXPECT_EQ(bootState().ReadBackData.size(), 0x10000u);
    EXPECT_TRUE(readBackMatches(0xFFC0, 0x10000));
}

TEST_F(ReadBack, BadArgumentsSendNothingAndSayWhy) {
    struct Case {
        uint32_t start, end;
        uint8_t packetSize, bytesPerAddress;
        QString line;
    };
    const QString stopped = QStringLiteral("Read back stopped: ");
    const std::vector<Case> cases = {
        {End, Start, 58, 1,
         stopped + "the program region ends at 00001000, before its start 00008000"},
        {Start, End, 0, 1, stopped + "the bootloader's packet size is 0"},
        {Start, End, 58, 0, stopped + "the bootloader's bytes per address is 0"},
    };
    for (const Case &bad : cases) {
        SCOPED_TRACE(bad.line.toStdString());
        console.lines.clear();
        EXPECT_FALSE(GetData(bad.start, bad.end, bad.packetSize, bad.bytesPerAddress));
        // A refused call has still set the image's size, which was 0x8080 before the first case.
        EXPECT_EQ(bootState().ReadBackData.size(), 32768u);
        EXPECT_EQ(console.lines, QStringList{bad.line});
    }
    EXPECT_TRUE(device.sent.empty());
}

TEST_F(ReadBack, ARegionBeyondTheImageLimitIsNotReadAndSaysWhereItEnds) {
    // The message gives the end as 04000ABC, so MaxImageSize is 0x04000000 and the region ends
    // 0xABC bytes past it.
    EXPECT_FALSE(GetData(Start, MaxImageSize + 0xABC, 58, 1));

    EXPECT_TRUE(device.sent.empty());
    EXPECT_EQ(console.lines,
              QStringList{"Read back stopped: the program region ends at 04000ABC, beyond what "
                          "this program can hold"});
}

TEST_F(ReadBack, AReplySizeThatCannotBeTrueEndsTheReadWithoutStoringIt) {
    struct Case {
        uint8_t size;
        uint8_t bytesPerAddress;
    };
    // A reply has room for 64 - 6 = 58 data bytes, so 59 and more cannot be true, and 0 would not
    // move the address on. One byte at two bytes per address is less than one whole address.
    for (const Case &bad : {Case{0, 1}, Case{59, 1}, Case{200, 1}, Case{255, 1}, Case{1, 2}}) {
        SCOPED_TRACE(int(bad.size));
        device.sent.clear();
        console.lines.clear();
        bootState().ReadBackData.assign(0x8080, 0xFF);
        answerWith([&bad](uint32_t address, uint8_t) {
            THIDPktData reply = getDataReply(address, 58, deviceByte);
            reply[5] = bad.size;
            return reply;
        });

        EXPECT_FALSE(GetData(End - 58, End, 58, bad.bytesPerAddress));

        EXPECT_EQ(device.sent.size(), 1u);
        EXPECT_EQ(console.lines,
                  QStringList{QString("Bad reply from the bootloader (Size %1): read back stopped")
                                  .arg(bad.size)});
        EXPECT_TRUE(std::all_of(bootState().ReadBackData.begin(), bootState().ReadBackData.end(),
                                [](uint8_t b) { return b == 0xFF; }));
    }
}

TEST_F(ReadBack, ASilentBootloaderEndsTheReadAfterTheReplyTimeout) {
    // Shrinks the reply timeout so that the test need not sit through it. The single request in
    // the log means there is no second try.
    TimeBase::setScale(0.01);
    device.respond = nullptr;

    EXPECT_FALSE(GetData(Start, End, 58, 1));

    EXPECT_EQ(device.sent.size(), 1u);
    EXPECT_EQ(console.lines, QStringList{"No reply from the bootloader: read back stopped"});
}

TEST_F(ReadBack, ABootloaderLeavingTheBusEndsTheWaitAtOnce) {
    // A time-out would take 30 s here; leaving the bus must end the wait long before.
    TimeBase::setScale(30);
    // Copied before respond is replaced, as the new lambda calls it for the first two requests.
    const auto answer = device.respond;
    device.respond = [&](const TBootPacket &packet) {
        // The list already counts the packet being answered, so the third request is the one left
        // without a reply. The link is dropped from a timer so that this happens while GetData()
        // waits, not during the write.
        if (device.sent.size() < 3) {
            answer(packet);
            return;
        }
        QTimer::singleShot(5, [] { linkState().BootLoaderHID = nullptr; });
    };
    QElapsedTimer clock;
    clock.start();

    EXPECT_FALSE(GetData(Start, End, 58, 1));

    EXPECT_LT(clock.elapsed(), 15000);
    EXPECT_EQ(device.sent.size(), 3u);
    EXPECT_EQ(console.lines, QStringList{"The bootloader left the bus: read back stopped"});
    EXPECT_TRUE(readBackMatches(Start, Start + 2 * 58));
}

TEST_F(ReadBack, WithoutABootloaderTheReadStopsAtOnce) {
    // At this scale a wait for the timeout would break the 15 s limit below, so the read has to
    // notice the missing link itself.
    TimeBase::setScale(30);
    linkState().BootLoaderHID = nullptr;
    QElapsedTimer clock;
    clock.start();

    EXPECT_FALSE(GetData(Start, End, 58, 1));

    EXPECT_LT(clock.elapsed(), 15000);
    EXPECT_EQ(console.lines,
              (QStringList{"Get Data Failed", "No bootloader attached: read back stopped"}));
}

// The fake device answers although the write is reported as failed. The failure adds a console
// line but does not end the read or change its result.
TEST_F(ReadBack, AFailedWriteIsReportedAndTheReplyStillAwaited) {
    device.failWrites = true;

    EXPECT_TRUE(GetData(Start, Start + 20, 58, 1));

    EXPECT_EQ(console.lines, (QStringList{"Get Data Failed", "Downloaded PIC Data"}));
    EXPECT_TRUE(readBackMatches(Start, Start + 20));
}

} // namespace
