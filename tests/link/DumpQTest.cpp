/*
 * Pins down, byte for byte, the text WriteDumpQ produces for a receive ring. Each test sets up an
 * RxQueueState by hand and passes it to GetParam(), a function that runs WriteDumpQ on one kind of
 * device and returns what was written. The suite is instantiated with two such functions, so the
 * same expected text must come out of a memory buffer and a log file.
 */
#include "link/DumpQ.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryFile>
#include <gtest/gtest.h>

#include <functional>

namespace {

QByteArray bytes(const char *text, size_t size) { return QByteArray(text, static_cast<int>(size)); }
// Takes the length from the literal, so an embedded \0 as in "00@\0 -" does not cut the expected
// text short. It works on string literals only, since sizeof a pointer would give the pointer's
// size.
#define RAW(text) bytes(text, sizeof(text) - 1)

const QByteArray Closing = "=================================\r\n\r\n";

// What WriteDumpQ wrote, through a memory buffer or a log file read back by a second handle.
QByteArray dumpThroughBuffer(const RxQueueState &q) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    WriteDumpQ(buffer, q);
    return buffer.data();
}

QByteArray dumpThroughFile(const RxQueueState &q) {
    QTemporaryFile log;
    EXPECT_TRUE(log.open());
    WriteDumpQ(log, q);
    // The writer is still open at this point, so the text is found only if WriteDumpQ has flushed
    // it out of the file's buffer.
    QFile reader(log.fileName());
    EXPECT_TRUE(reader.open(QIODevice::ReadOnly));
    return reader.readAll();
}

class DumpQTest : public ::testing::TestWithParam<std::function<QByteArray(const RxQueueState &)>> {
};

TEST_P(DumpQTest, ShortQueue) {
    RxQueueState q;
    q.InitRxQueue(20);
    // CR, LF and 0xFF appear raw after the @ in the hex part, but the character line leaves them
    // out, as it does the 0.
    const uint8_t in[] = {'H', 'i', 0x0D, 0x0A, 0xFF};
    q.PutRxBytes(in, 5);
    // Position 0 shows the byte before it: the ring's last slot, still 0.
    EXPECT_EQ(GetParam()(q), RAW("RxHeadPtr=0  RxTailPtr=5\r\n"
                                 "00@\0 -\r\n"
                                 "48@H -69@i -0D@\r -0A@\n -FF@\xFF -"
                                 "---------------------------------\r\n"
                                 "H-i-\r\n") +
                                 Closing);
}

TEST_P(DumpQTest, LineEndsAfterEachSixteenthPosition) {
    RxQueueState q;
    q.InitRxQueue(40);
    for (int i = 0; i < 18; ++i)
        q.PutRxByte(static_cast<uint8_t>('a' + i));
    // The first byte put shows at position 1, so position 14 shows the fourteenth letter, n
    // (0x6E). The line break follows position 16, not the number of entries printed, which is
    // three by then.
    q.RxHeadPtr = 14;
    EXPECT_EQ(GetParam()(q), RAW("RxHeadPtr=14  RxTailPtr=18\r\n"
                                 "6E@n -6F@o -70@p -\r\n"
                                 "71@q -72@r -"
                                 "---------------------------------\r\n"
                                 "n-o-p-q-r-\r\n") +
                                 Closing);
}

TEST_P(DumpQTest, PositionZeroShowsTheLastSlot) {
    RxQueueState q;
    q.InitRxQueue(1024);
    // Both pointers stay at 0, so the queue is empty; the dump still has one entry because it runs
    // from head to tail inclusive.
    q.RxQueue[1024] = 'Z';
    EXPECT_EQ(GetParam()(q), RAW("RxHeadPtr=0  RxTailPtr=0\r\n"
                                 "5A@Z -\r\n"
                                 "---------------------------------\r\n"
                                 "Z-\r\n") +
                                 Closing);
}

TEST_P(DumpQTest, WrappedQueueWritesNoEntries) {
    RxQueueState q;
    q.InitRxQueue(1024);
    // Seven bytes count as queued here, but a head beyond the tail gives no entries. The fill
    // makes a stray entry visible as an x.
    q.RxQueue.fill('x');
    q.RxHeadPtr = 1020;
    q.RxTailPtr = 2;
    EXPECT_EQ(GetParam()(q), RAW("RxHeadPtr=1020  RxTailPtr=2\r\n"
                                 "---------------------------------\r\n"
                                 "\r\n") +
                                 Closing);
}

INSTANTIATE_TEST_SUITE_P(Devices, DumpQTest,
                         ::testing::Values(&dumpThroughBuffer, &dumpThroughFile),
                         [](const auto &info) {
                             // The names depend on the order of Values above. A third function
                             // would also be named LogFile, and GoogleTest rejects duplicate
                             // names.
                             return info.index == 0 ? std::string("Buffer")
                                                    : std::string("LogFile");
                         });

} // namespace
