/*
 * Tests the receive ring by itself: position arithmetic, the size limit, byte order, reading when
 * empty, and overflow. Each test works on its own RxQueueState, so nothing carries over. A ring of
 * size n uses positions 0 to n, one more than it can hold, which is why equal pointers can only
 * mean empty.
 */
#include "link/RxQueue.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(RxQueueTest, CountAndNextPositionWrapAroundTheRing) {
    struct Case {
        int size, head, tail, count;
    };
    // With the tail behind the head the count is size + 1 - head + tail: 1025 - 1020 + 2 = 7, and
    // 1025 - 1 + 0 = 1024 for a full ring.
    const Case cases[] = {
        {1024, 0, 0, 0},    {1024, 0, 64, 64},  {1024, 1020, 2, 7},
        {1024, 1, 0, 1024}, {1024, 1024, 0, 1}, {8192, 8192, 8191, 8192},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "size " << c.size << " head " << c.head << " tail " << c.tail);
        RxQueueState q;
        q.InitRxQueue(c.size);
        q.RxHeadPtr = c.head;
        q.RxTailPtr = c.tail;
        EXPECT_EQ(q.RxQueueCount(), c.count);
    }

    RxQueueState q;
    q.InitRxQueue(1024);
    EXPECT_EQ(q.NextRxPos(1023), 1024);
    EXPECT_EQ(q.NextRxPos(1024), 0);
}

TEST(RxQueueTest, SizeIsCappedAtTheStorage) {
    RxQueueState q;
    // Set to something other than 0 first, so the zeros below prove that InitRxQueue resets both
    // pointers.
    q.RxHeadPtr = 5;
    q.RxTailPtr = 9;
    q.InitRxQueue(100000);
    EXPECT_EQ(q.RxQueueSize, 8192);
    EXPECT_EQ(q.RxHeadPtr, 0);
    EXPECT_EQ(q.RxTailPtr, 0);
}

TEST(RxQueueTest, BytesComeOutInOrderAcrossTheWrap) {
    RxQueueState q;
    q.InitRxQueue(1024);
    // Five bytes from here take 1022, 1023, 1024, 0 and 1, which leaves the tail at 2.
    q.RxHeadPtr = q.RxTailPtr = 1022;
    const std::vector<uint8_t> in{1, 2, 3, 4, 5};
    q.PutRxBytes(in.data(), static_cast<int>(in.size()));
    EXPECT_EQ(q.RxTailPtr, 2);
    EXPECT_EQ(q.RxQueueCount(), 5);
    // The index counts from the head, starting at 0, and peeking removes nothing: the loop below
    // still gets all five bytes.
    EXPECT_EQ(q.PeekRxByte(3), 4);
    std::vector<uint8_t> out;
    while (q.RxQueueCount() > 0)
        out.push_back(q.GetRxByte());
    EXPECT_EQ(out, in);
}

TEST(RxQueueTest, EmptyQueueGivesNothingAndStaysEmpty) {
    RxQueueState q;
    q.InitRxQueue(16);
    // Makes sure the 0 returned below is not simply a byte read from the storage.
    q.RxQueue.fill(0x55);
    EXPECT_EQ(q.GetRxByte(), 0);
    EXPECT_EQ(q.RxQueueCount(), 0);
    EXPECT_EQ(q.RxHeadPtr, 0);
}

TEST(RxQueueTest, FloodIntoAFullRingKeepsTheNewestBytes) {
    RxQueueState q;
    q.InitRxQueue(1024);
    std::vector<uint8_t> flood(5000);
    // Since 7 is odd, the pattern repeats only every 256 bytes, so keeping a window shifted by a
    // few bytes would be noticed.
    for (size_t i = 0; i < flood.size(); ++i)
        flood[i] = static_cast<uint8_t>(i * 7);
    q.PutRxBytes(flood.data(), static_cast<int>(flood.size()));
    ASSERT_EQ(q.RxQueueCount(), 1024);
    std::vector<uint8_t> out;
    while (q.RxQueueCount() > 0)
        out.push_back(q.GetRxByte());
    EXPECT_EQ(out, std::vector<uint8_t>(flood.end() - 1024, flood.end()));
}

} // namespace
