/*
 * Feeds byte streams to the reply parser and checks which calls reach the main window. A report
 * goes into the receive ring, ProcessRxData takes it out and calls the RecordingReplyTarget, and
 * the tests compare the target's event list. The ring, the parser state and the handshake flags
 * all live in the global linkState(), so they outlast a test unless reset. A table covers short
 * streams; separate tests cover a reply split between reports, an overflowing ring and a receive
 * that happens inside a handler.
 */
#include "link/PacketParser.h"
#include "LinkTestDoubles.h"
#include "link/SerialProcesses.h"

#include <gtest/gtest.h>

using namespace linktest;

namespace {

// The length 0x12 is 18: the byte 01 plus the 17 characters of the name. The 01 does not show up
// in the reported board type.
const Bytes BoardTypeReply = hex("FF FF F7 12 01") + latin1("Riva VuRA Ruvuzor") + hex("FE");
const QStringList BoardIdentifiedEvents{
    "stop polling",        "sbar -1: Board Type: Riva VuRA Ruvuzor",
    "fixture connected 1", "fixture type 1",
    "board init done",     "post 406 1 0"};

class PacketParserTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resetLinkState();
        InitRxQueue(1024);
    }

    // One input report arrives and its receive message is handled.
    void arrive(const Bytes &bytes) {
        linkState().rx.PutRxBytes(bytes.data(), static_cast<int>(bytes.size()));
        ProcessRxData(static_cast<int>(bytes.size()), target);
    }

    RecordingReplyTarget target;
};

// Rows are filled in by position, and the defaults mean that nothing is expected: no unfinished
// text line, no flags, an empty ring. A new field belongs at the end, or the existing rows would
// shift.
struct StreamCase {
    const char *name;
    std::vector<Bytes> reports;
    QStringList events;
    QString debugLine = {};
    HandshakeFlags flags = {};
    int leftQueued = 0;
    int startAt = 0;
    TFixtureType fixtureBefore = TFixtureType::ftyNONE;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of a dump of
// the struct's bytes.
void PrintTo(const StreamCase &c, std::ostream *os) { *os << c.name; }

class ReplyStreamTest : public PacketParserTest,
                        public ::testing::WithParamInterface<StreamCase> {};

TEST_P(ReplyStreamTest, ReachesTheMainWindow) {
    const StreamCase &c = GetParam();
    // Equal pointers leave the ring empty but choose where the next byte goes. From 1020 only five
    // positions remain before the wrap, so a six-byte packet crosses the end.
    linkState().rx.RxHeadPtr = linkState().rx.RxTailPtr = c.startAt;
    target.fixtureType = c.fixtureBefore;
    for (const Bytes &r : c.reports)
        arrive(r);
    EXPECT_EQ(target.events, c.events);
    EXPECT_EQ(linkState().parser.DebugLine, c.debugLine);
    EXPECT_EQ(linkState().rx.RxQueueCount(), c.leftQueued);
    const HandshakeFlags &flags = linkState().handshake;
    EXPECT_EQ(flags.BoardIdentified, c.flags.BoardIdentified);
    EXPECT_EQ(flags.SerialNumberReceived, c.flags.SerialNumberReceived);
    EXPECT_EQ(flags.FirmwareVerReceived, c.flags.FirmwareVerReceived);
    EXPECT_EQ(flags.APILevelReceived, c.flags.APILevelReceived);
    // In these cases each ProcessRxData call dumps the ring twice, whatever the report holds.
    EXPECT_EQ(target.dumps, 2 * static_cast<int>(c.reports.size()));
}

// Packets read FF FF, code, length, payload, FE. Status 0x25 is 0010 0101: bits 0 to 2 give 5 and
// bits 4 to 6 give 2. 0xDA is 1101 1010 and gives 2 and 5, with the set bits 3 and 7 ignored. The
// serial number has an FE among its six payload bytes; the length decides where the packet ends,
// so this FE does not close it and is only left out of the text.
const StreamCase streamCases[] = {
    {"StatusReply", {report(hex("FF FF 23 01 25 FE"))}, {"charger status 5 2"}},
    {"StatusBits3And7Ignored", {report(hex("FF FF 23 01 DA FE"))}, {"charger status 2 5"}},
    {"TextLineThenAck",
     {hex("48 65 6C 6C 6F 0D 0A"), hex("FF FF F0 01 00 FE")},
     {"debug: Hello", "sbar 0: ACK Received"}},
    {"Nak", {report(hex("FF FF F1 01 00 FE"))}, {"sbar 0: NAK Received"}},
    {"SerialNumberThenFirmware",
     {report(hex("FF FF F5 06 31 32 FE 33 34 35 FE")), report(hex("FF FF F4 02 01 07 FE"))},
     {"serial number: S/N: 12345", "post 407 1 0", "firmware: Firmware Ver: 1.7",
      "sbar 1: S/N: 12345 Firmware Ver: 1.7", "post 408 1 0"},
     {},
     {false, true, true, false}},
    {"ApiLevel",
     {report(hex("FF FF F3 02 02 05 FE"))},
     {"API level USB 2", "API level BTLE 5"},
     {},
     {false, false, false, true}},
    {"BoardTypeNamesTheBoard",
     {report(BoardTypeReply)},
     BoardIdentifiedEvents,
     {},
     {true, false, false, false}},
    {"BoardTypeNameIsCaseSensitive",
     {report(hex("FF FF F7 12 01") + latin1("Riva VuRa Ruvuzor") + hex("FE"))},
     {"stop polling", "sbar -1: Board Type: Riva VuRa Ruvuzor", "fixture connected 1",
      "sbar 1: Unrecognized USB system"}},
    {"BoardNamedEarlierStaysNamed",
     {report(hex("FF FF F7 04 01 58 59 5A FE"))},
     {"stop polling", "sbar -1: Board Type: XYZ", "fixture connected 1", "board init done",
      "post 406 1 0"},
     {},
     {true, false, false, false},
     0,
     0,
     TFixtureType::ftyDareRoZi},
    {"BoardTypeWithoutName",
     {report(hex("FF FF F7 01 00 FE"))},
     {"stop polling", "sbar -1: Board Type: ", "fixture connected 1",
      "sbar 1: Unrecognized USB system"}},
    {"UnknownCodePayloadBecomesText",
     {report(hex("FF FF 42 03 41 42 43 FE"))},
     {"sbar 0: Unknown Packet Processed (UPP) 42"},
     "ABC"},
    {"UnknownCodeInUpperCaseHex",
     {report(hex("FF FF AB 00 FE"))},
     {"sbar 0: Unknown Packet Processed (UPP) AB"}},
    {"LoneTrailingStartBytePairsWithNextReport",
     {Bytes(63, 0) + hex("FF"), report(hex("FF F0 01 00 FE"))},
     {"sbar 0: ACK Received"}},
    {"BytesBeforeTheStartPairAreDropped",
     {report(hex("FF 41 42 FF 0D FF FF F0 01 00 FE"))},
     {"sbar 0: ACK Received"}},
    {"LastThreeBytesWaitForTheNextArrival",
     {hex("FF FF F0 01 00 FE") + latin1("abc")},
     {"sbar 0: ACK Received"},
     {},
     {},
     3},
    {"PacketAcrossTheRingsEnd",
     {report(hex("FF FF 23 01 25 FE"))},
     {"charger status 5 2"},
     {},
     {},
     0,
     1020},
};

INSTANTIATE_TEST_SUITE_P(Streams, ReplyStreamTest, ::testing::ValuesIn(streamCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(PacketParserTest, ReplySplitAnywhereAcrossTwoReportsIsDispatchedWholeOnce) {
    const Bytes stream = BoardTypeReply + hex("FF FF 23 01 25 FE");
    QStringList expected = BoardIdentifiedEvents;
    expected << "charger status 5 2";
    for (size_t k = 1; k < stream.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "split after " << k << " bytes");
        // The fixture is set up once per test, not once per pass, so the shared link state is
        // reset by hand. SetUp does not touch the target, which is why it is replaced separately.
        SetUp();
        target = RecordingReplyTarget{};
        // Zeros go in front, so the first k bytes of the stream end exactly at the report's border
        // and the rest opens the next report. The stream is 29 bytes long; one longer than 64
        // would make the unsigned 64 - k wrap around.
        arrive(Bytes(64 - k, 0) + Bytes(stream.begin(), stream.begin() + k));
        arrive(report(Bytes(stream.begin() + k, stream.end())));
        EXPECT_EQ(target.events, expected);
        EXPECT_EQ(linkState().rx.RxQueueCount(), 0);
    }
}

TEST_F(PacketParserTest, FloodIntoAFullRingThenAReplyIsStillUnderstood) {
    // The window was busy while 5000 bytes of noise arrived; the ring keeps the newest 1024.
    Bytes flood(5000);
    // The remainder runs from 0 to 254, so the noise never contains 0xFF and cannot form a start
    // pair.
    for (size_t i = 0; i < flood.size(); ++i)
        flood[i] = static_cast<uint8_t>(i % 0xFF);
    linkState().rx.PutRxBytes(flood.data(), static_cast<int>(flood.size()));
    ASSERT_EQ(linkState().rx.RxQueueCount(), 1024);
    // One call for each report that arrived, 79 in all, although the ring kept only 16 reports'
    // worth. The later calls therefore find almost nothing left and must cope with a count larger
    // than what is queued.
    for (size_t i = 0; i < flood.size(); i += 64)
        ProcessRxData(64, target);
    // Up to three trailing bytes may wait for the next arrival, as in
    // LastThreeBytesWaitForTheNextArrival.
    EXPECT_LE(linkState().rx.RxQueueCount(), 3);

    target.events.clear();
    arrive(report(hex("FF FF 23 01 25 FE")));
    EXPECT_EQ(target.events, QStringList{"charger status 5 2"});
}

TEST_F(PacketParserTest, ApiLevelWarningThatPumpsEventsDoesNotReplayTheReply) {
    // The warning box handles the next receive message before the reply's handler returns.
    bool warned = false;
    target.onApiLevelUsb = [&] {
        // Without this guard, a nested call that dispatched the API-level reply again would
        // recurse without end instead of failing the comparison below.
        if (warned)
            return;
        warned = true;
        arrive(report(hex("FF FF 23 01 25 FE")));
    };
    arrive(report(hex("FF FF F3 02 01 00 FE")));
    // The status reply lands between the two halves of the API-level reply. The outer handler must
    // still have its second payload byte, 0, after the nested packet has gone through the same
    // parser state.
    EXPECT_EQ(target.events,
              (QStringList{"API level USB 1", "charger status 5 2", "API level BTLE 0"}));
    EXPECT_TRUE(linkState().handshake.APILevelReceived);
    EXPECT_FALSE(linkState().parser.InPacket);
}

} // namespace
