/*
 * Feeds hand-made replies to the bootloader reply handlers and checks what they leave in the
 * shared bootloader state: memory region slots, raw replies and the flag that ends a wait. Cases
 * build a packet, pass it to RxBootInfo or DispatchBootPacket, then read the state back. BootTest
 * resets that state around each case, so slots start empty.
 */
#include "BootTestSupport.h"

#include "link/EventWait.h"

namespace {

struct RegionEntry {
    uint8_t type;
    uint32_t address;
    uint32_t length;
};

// Packs each region into nine bytes from byte 3 on: the type, then address and length, low byte
// first. Six regions fill bytes 3 to 56; a seventh would collide with byte 57, which is set
// afterwards.
THIDPktData queryReply(std::initializer_list<RegionEntry> regions, uint8_t family = 0) {
    THIDPktData reply{};
    reply[0] = QUERY_DEVICE;
    reply[1] = 58;
    reply[2] = 1;
    int at = 3;
    for (const RegionEntry &region : regions) {
        reply[at] = region.type;
        for (int i = 0; i < 4; ++i) {
            reply[at + 1 + i] = uint8_t(region.address >> (8 * i));
            reply[at + 5 + i] = uint8_t(region.length >> (8 * i));
        }
        at += 9;
    }
    reply[57] = 0x01;
    // Bytes past the fields the reply defines are not read.
    reply[58] = family;
    return reply;
}

// The end is exclusive, start plus length: a region at 0x1000 of length 0x7000 ends at 0x8000.
void expectSlot(int slot, uint8_t type, uint32_t start, uint32_t end) {
    const MemoryRangeRec &range = bootState().DeviceData.MemoryRanges[slot];
    EXPECT_EQ(range.MemoryRange, type) << "slot " << slot;
    EXPECT_EQ(range.MemoryStart, start) << "slot " << slot;
    EXPECT_EQ(range.MemoryEnd, end) << "slot " << slot;
}

using BootReplies = BootTest;

TEST_F(BootReplies, QueryReplyFillsTheSlotsOfItsRegionsAndLeavesTheOthers) {
    // What an earlier query left in a slot that this reply does not name.
    SetMemoryRange(MemEEPROM, 0xF000, 0x100);
    // Only the start is set, so the slot's type and end must still be empty after the reply.
    bootState().DeviceData.MemoryRanges[MemUserID].MemoryStart = 0x200000;

    RxBootInfo(queryReply({{MemProgram, 0x1000, 0x7000}, {MemConfig, 0x300000, 14}}, 3));

    expectSlot(MemProgram, MemProgram, 0x1000, 0x8000);
    expectSlot(MemConfig, MemConfig, 0x300000, 0x30000E);
    expectSlot(MemEEPROM, MemEEPROM, 0xF000, 0xF100);
    expectSlot(MemUserID, MemNone, 0x200000, 0);
    expectSlot(MemOther, MemNone, 0, 0);
    expectSlot(MemNone, MemNone, 0, 0);
    // The 3 that queryReply put in byte 58 must not change the family.
    EXPECT_EQ(bootState().DeviceData.PICFamily, PICFamilyType::ftPIC18);
    EXPECT_TRUE(bootState().PICResponseReceived);
    EXPECT_EQ(PacketDataFieldSize(bootState()), 58);
    EXPECT_EQ(BytesPerAddress(bootState()), 1);
    EXPECT_EQ(VersionFlag(bootState()), 1);
}

TEST_F(BootReplies, RegionEndWrapsAt32Bits) {
    // 0xFFFFFF00 + 0x200 is 0x100000100, which leaves 0x100 in 32 bits, an end below the start.
    RxBootInfo(queryReply({{MemOther, 0xFFFFFF00, 0x200}}));
    expectSlot(MemOther, MemOther, 0xFFFFFF00, 0x100);
}

TEST_F(BootReplies, ARegionTypeWithoutASlotIsIgnored) {
    // The valid region comes last, so it is stored only if the handler goes on past the unknown
    // types.
    RxBootInfo(queryReply({{6, 0x1000, 0x10}, {0xFF, 0x2000, 0x20}, {MemProgram, 0x1000, 0x7000}}));

    expectSlot(MemProgram, MemProgram, 0x1000, 0x8000);
    for (int slot : {0, 2, 3, 4, 5})
        expectSlot(slot, MemNone, 0, 0);
    EXPECT_TRUE(bootState().PICResponseReceived);
}

TEST_F(BootReplies, EachReplyIsStoredWholeAndOnlyRepliesAreHandled) {
    THIDPktData extended{};
    extended[0] = QUERY_EXTENDED_INFO;
    extended[1] = 0x00;
    extended[2] = 0x10;
    extended[63] = 0xAB;
    EXPECT_TRUE(DispatchBootPacket(extended));
    EXPECT_EQ(bootState().ExtBootInfo[2], 0x10);
    EXPECT_EQ(bootState().ExtBootInfo[63], 0xAB);
    EXPECT_TRUE(bootState().PICResponseReceived);

    for (uint8_t code : {0x00, 0x04, 0x05, 0x06, 0x08, 0xFF}) {
        bootState().PICResponseReceived = false;
        THIDPktData other{};
        other[0] = code;
        // A nonzero byte besides the code, so that even the packet with code 0x00 would differ
        // from an empty buffer if it were stored.
        other[5] = 7;
        const BootloaderState before = bootState();
        EXPECT_FALSE(DispatchBootPacket(other));
        EXPECT_FALSE(bootState().PICResponseReceived);
        EXPECT_EQ(bootState().BootInfo, before.BootInfo);
        EXPECT_EQ(bootState().GetDataReply, before.GetDataReply);
        EXPECT_EQ(bootState().ExtBootInfo, before.ExtBootInfo);
    }
}

TEST_F(BootReplies, AQueryReplyThatComesAfterTheWaitEndedIsStillStored) {
    FakeBootDevice device;
    attach(device);
    // TearDown sets the scale back to 1.0, so this does not reach later cases.
    TimeBase::setScale(0.01);
    bootState().PICResponseReceived = false;
    QueryDevice();
    // The fake device has no responder, so nothing sets the flag and the wait has to run out.
    EXPECT_FALSE(waitForEvents([] { return bootState().PICResponseReceived; }, 1000));

    DispatchBootPacket(queryReply({{MemProgram, 0x1000, 0x7000}}));

    EXPECT_TRUE(bootState().PICResponseReceived);
    EXPECT_EQ(bootState().BootInfo[0], QUERY_DEVICE);
    expectSlot(MemProgram, MemProgram, 0x1000, 0x8000);
}

} // namespace
