#pragma once

#include "BootloaderState.h"
#include "UpgradeConsole.h"
#include "link/SerialProcesses.h"

#include <array>
#include <cstdint>
#include <functional>

class QIODevice;
struct HexSummary;

// Command codes of the bootloader; each reply carries the code of the command it answers.
inline constexpr uint8_t QUERY_DEVICE = 0x02;
inline constexpr uint8_t ERASE_DEVICE = 0x04;
inline constexpr uint8_t PROGRAM_DEVICE = 0x05;
inline constexpr uint8_t PROGRAM_COMPLETE = 0x06;
inline constexpr uint8_t GET_DATA = 0x07;
inline constexpr uint8_t RESET_DEVICE = 0x08;
inline constexpr uint8_t QUERY_EXTENDED_INFO = 0x0C;

// Bytes of the data field of a bootloader packet (bytes 6..63).
inline constexpr int BootDataFieldSize = 58;
using TBootDataField = std::array<uint8_t, BootDataFieldSize>;

// Program milliseconds that GetData waits for each GET_DATA reply.
inline constexpr int GetDataReplyTimeoutMs = 1000;
// GetData gives ReadBackData at least this many bytes.
inline constexpr uint32_t ReadBackMinSize = 32768;
// No image is grown past this; a program region reaching beyond it is not read back.
inline constexpr uint32_t MaxImageSize = 64u * 1024 * 1024;

// Report builders. Command, little-endian Address at bytes 1..4, Size at byte 5; the rest is
// 0x00 (command packet) or the data field unchanged (data packet).
TBootPacket BuildCommandPacket(uint8_t Command, uint32_t Address, uint8_t Size);
TBootPacket BuildDataPacket(uint8_t Command, uint32_t Address, uint8_t Size,
                            const TBootDataField &DataField);

// Writes one bootloader packet to BootLoaderHID (report ID 0, Count 64). False when there is
// no bootloader or the write failed.
bool SendBootPacket(const TBootPacket &Packet);

// Requests; none of them waits for a reply. Each writes its failure line to the console.
void QueryDevice();
void QueryExtendedInfo();
// True when the erase request was written.
bool EraseDevice();
void ResetDevice();

// Reply handlers, each given one 64-byte bootloader packet; each sets PICResponseReceived.
void RxBootInfo(const THIDPktData &RxPacketQ);
void RxExtBootInfo(const THIDPktData &RxPacketQ);
void RxData(const THIDPktData &RxPacketQ);
// Hands the packet to the handler its first byte selects. False (nothing changed) when the
// packet is not a reply.
bool DispatchBootPacket(const THIDPktData &RxPacketQ);

// Stores one region in its slot; a type with no slot (above MemOther) is ignored.
void SetMemoryRange(uint8_t Type, uint32_t Address, uint32_t Length);

// Reads an Intel HEX file, already open for reading, into ProgramData and closes it. True
// when every line was good and at least one byte was stored. Errors go to the console's
// ErrorInHexFile; the closing line ("Hex File imported successfully." or "Nothing was
// imported!") to its writeLine. A summary, when given, receives what became of each data byte.
bool ImportHexFile(QIODevice &F, HexSummary *summary = nullptr);
// Whether HexAddress lies in a program, EEPROM or configuration region; sets HexBufferPtr to
// the ProgramData index of that byte (0: no place).
bool MapHexAddress(uint32_t HexAddress);

// Told after each block that Program has handled or GetData has stored: blocks done, and
// blocks in the whole range.
using BootProgress = std::function<void(uint32_t done, uint32_t total)>;

// Writes ProgramData over device addresses StartAddress..EndAddress - 1, leaving out blocks
// that are all 0xFF and closing each run of written blocks with PROGRAM_COMPLETE. False, with
// a console line, when it stopped because the bootloader left the bus.
bool Program(uint32_t StartAddress, uint32_t EndAddress, uint8_t PacketSize,
             uint8_t BytesPerAddress, uint8_t BytesPerWord, const BootProgress &progress = {});
// Reads device addresses StartAddress..EndAddress - 1 into ReadBackData, one GET_DATA at a
// time. Each reply is awaited for at most GetDataReplyTimeoutMs, and no longer than the
// bootloader stays on the bus. True when the whole range was read; otherwise a console line
// says why.
bool GetData(uint32_t StartAddress, uint32_t EndAddress, uint8_t PacketSize,
             uint8_t BytesPerAddress, const BootProgress &progress = {});
