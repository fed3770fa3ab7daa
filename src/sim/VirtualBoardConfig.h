#pragma once

#include <QString>
#include <cstdint>

// How a reply of the virtual board is spoilt, for tests of the program's parser.
enum class VirtualReplyFault : uint8_t {
    None,
    // The command code is inverted and the end marker is missing.
    Corrupted,
    // The payload is padded with zeros to 120 bytes, so the packet spans two reports.
    Oversized,
};

// The virtual board's identity, timing and faults.
struct VirtualBoardConfig {
    QString name = QStringLiteral("Riva VuRA Ruvuzor");
    QString serial = QStringLiteral("VB000123");
    uint8_t boardTypeLeadByte = 0x01;
    uint8_t firmwareMajor = 1;
    uint8_t firmwareMinor = 6;
    uint8_t apiLevel = 2;
    uint8_t btleLevel = 0;

    // Program milliseconds from switching a charger on until it reports done.
    int chargeTimeMs = 60000;
    // Text lines ending in CR LF: a greeting at plug-in, a line when a charger is done and
    // one every textIntervalMs (0: no periodic line). Off for byte-exact tests.
    bool textLines = true;
    int textIntervalMs = 30000;

    // Never answers anything.
    bool silent = false;
    // Answers the board-type request only; other commands still take effect.
    bool onlyBoardType = false;
    VirtualReplyFault replyFault = VirtualReplyFault::None;
    // A board busy after power-up: the first this many board-type requests go unanswered,
    // and the reply to a board-type request comes this many program milliseconds late.
    int unansweredBoardTypeRequests = 0;
    int boardTypeReplyDelayMs = 0;
};
