#pragma once

#include <array>
#include <cstdint>

// The receive ring shared by the board parser and the bootloader side. Positions run
// 0..RxQueueSize, so the ring has RxQueueSize + 1 slots.
struct RxQueueState {
    std::array<uint8_t, 8193> RxQueue{};
    int RxQueueSize = 0;
    int RxHeadPtr = 0; // oldest unread byte
    int RxTailPtr = 0; // where the next arriving byte goes

    void InitRxQueue(int Size);
    int NextRxPos(int p) const;
    int RxQueueCount() const;
    // Appends one byte. A full ring drops its oldest unread byte so that no unread byte is
    // overwritten behind the reader's back and the count stays right.
    void PutRxByte(uint8_t b);
    void PutRxBytes(const uint8_t *data, int size);
    uint8_t GetRxByte();
    uint8_t PeekRxByte(int k) const;
};
