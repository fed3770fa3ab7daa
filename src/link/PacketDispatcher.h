#pragma once

#include "BoardReplyTarget.h"

#include <cstdint>

// Bytes DispatchPacket takes after the header of a reply with this command and length,
// end marker included; 0 for a code it does not know.
int DispatchTakeCount(uint8_t RxCommand, uint8_t RxLength);

// Acts on the board reply whose header (linkState().parser.RxCommand, RxLength) has just been
// read. All of the reply's bytes are taken and the parser is back between packets before the
// target is called, so a handler that pumps events (the API-level warning) may run the
// parser again safely. The caller makes sure DispatchTakeCount bytes are queued.
void DispatchPacket(BoardReplyTarget &target);
