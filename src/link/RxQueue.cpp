#include "RxQueue.h"

#include <algorithm>

void RxQueueState::InitRxQueue(int Size) {
    RxQueueSize = std::clamp(Size, 0, static_cast<int>(RxQueue.size()) - 1);
    RxHeadPtr = 0;
    RxTailPtr = 0;
}

int RxQueueState::NextRxPos(int p) const { return p + 1 > RxQueueSize ? 0 : p + 1; }

int RxQueueState::RxQueueCount() const {
    const int count = RxTailPtr - RxHeadPtr;
    return count < 0 ? count + RxQueueSize + 1 : count;
}

void RxQueueState::PutRxByte(uint8_t b) {
    // The slot at the tail is the one just before the head when the ring is full; giving up
    // the oldest byte keeps head and tail apart, so the count never wraps to zero.
    if (RxQueueCount() >= RxQueueSize)
        RxHeadPtr = NextRxPos(RxHeadPtr);
    RxQueue[RxTailPtr] = b;
    RxTailPtr = NextRxPos(RxTailPtr);
}

void RxQueueState::PutRxBytes(const uint8_t *data, int size) {
    for (int i = 0; i < size; ++i)
        PutRxByte(data[i]);
}

uint8_t RxQueueState::GetRxByte() {
    // An empty ring has nothing to give; moving the head past the tail would make every
    // stale byte look unread.
    if (RxHeadPtr == RxTailPtr)
        return 0;
    const uint8_t b = RxQueue[RxHeadPtr];
    RxHeadPtr = NextRxPos(RxHeadPtr);
    return b;
}

uint8_t RxQueueState::PeekRxByte(int k) const {
    const int slots = RxQueueSize + 1;
    return RxQueue[((RxHeadPtr + k) % slots + slots) % slots];
}
