#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

// A memory image, indexed from 0 (by device address for the program region).
using ProgramDataType = std::vector<uint8_t>;

// One bootloader packet as it travels on the wire, without the report ID.
using TBootPacket = std::array<uint8_t, 64>;

// The PIC family the bootloader belongs to; the ordinals are the bootloader tool's own.
enum class PICFamilyType : uint8_t {
    ftUnknown = 0,
    ftPIC18 = 1,
    ftPIC24 = 2,
    ftPIC32 = 3,
    ftPIC16 = 4,
};

// Region types as the query reply carries them; a region of type n lives in slot n.
enum MemRangeType : uint8_t {
    MemNone = 0,
    MemProgram = 1,
    MemEEPROM = 2,
    MemConfig = 3,
    MemUserID = 4,
    MemOther = 5,
};
inline constexpr int MemRangeCount = 6;

// Display names of the region types, indexed by ordinal.
extern const std::array<QString, MemRangeCount> MemRangeNames;

struct MemoryRangeRec {
    uint8_t MemoryRange = MemNone;
    uint32_t MemoryStart = 0;
    // First device address past the region.
    uint32_t MemoryEnd = 0;
    uint32_t DataBufSize = 0;
    // Where an EEPROM or configuration region's bytes begin in ProgramData.
    uint32_t DataBufferPtr = 0;
    ProgramDataType DataBuffer;
};

struct DeviceDataRec {
    PICFamilyType PICFamily = PICFamilyType::ftUnknown;
    std::array<MemoryRangeRec, MemRangeCount> MemoryRanges;
};

// Everything the bootloader side keeps between calls. The program has exactly one
// (bootState()); tests start each case from a fresh one with resetBootState().
struct BootloaderState {
    // Copies of the last reply of each kind, whole.
    TBootPacket BootInfo{};
    TBootPacket ExtBootInfo{};
    TBootPacket GetDataReply{};
    DeviceDataRec DeviceData;
    // Set by every reply handler; cleared by whoever is about to wait for a reply.
    bool PICResponseReceived = false;

    // The image imported from the HEX file, and the image read back from the device.
    ProgramDataType ProgramData;
    ProgramDataType ReadBackData;
    // ProgramData index of the byte being placed by the HEX import; 0 means no place.
    uint32_t HexBufferPtr = 0;

    // HEX bytes per device address in each region kind, and bytes per program word.
    uint16_t BytesPerAddressProgram = 0;
    uint16_t BytesPerAddressEEPROM = 0;
    uint16_t BytesPerAddressConfig = 0;
    uint16_t BytesPerWordProgram = 0;
};

BootloaderState &bootState();
void resetBootState();

// Query-reply fields the window and programming read from BootInfo.
inline uint8_t PacketDataFieldSize(const BootloaderState &state) { return state.BootInfo[1]; }
inline uint8_t BytesPerAddress(const BootloaderState &state) { return state.BootInfo[2]; }
inline uint8_t VersionFlag(const BootloaderState &state) { return state.BootInfo[57]; }
