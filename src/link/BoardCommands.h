/*
 * Gives the one-byte codes exchanged with the board and the two bytes that frame a packet, as
 * inline constants shared by the sources that include them.
 */
#pragma once

#include <cstdint>

// Board command and reply codes. Commands without parameters carry the payload 0x00.
inline constexpr uint8_t cmdSetChargerPower = 0x20;
inline constexpr uint8_t cmdSetChargerCurrent = 0x21;
inline constexpr uint8_t cmdStoreChargerCurrent = 0x22;
inline constexpr uint8_t cmdGetStatus = 0x23;
inline constexpr uint8_t cmdFWUpdate = 0xEC;
inline constexpr uint8_t cmdACK = 0xF0;
inline constexpr uint8_t cmdNAK = 0xF1;
inline constexpr uint8_t cmdGetAPILevel = 0xF3;
inline constexpr uint8_t cmdGetFirmwareVer = 0xF4;
inline constexpr uint8_t cmdGetSerialNumber = 0xF5;
inline constexpr uint8_t cmdGetBoardType = 0xF7;

// Neither framing value doubles as one of the codes above.
inline constexpr uint8_t PacketStartByte = 0xFF;
inline constexpr uint8_t PacketEndByte = 0xFE;
