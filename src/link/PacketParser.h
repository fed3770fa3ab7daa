#pragma once

#include "BoardReplyTarget.h"

// The board reply parser. It reads linkState().rx as debug text in which board packets are
// embedded: printable text goes to the Command Window line by line, packets go to
// DispatchPacket. A packet is dispatched only once all the bytes it takes are queued; until
// then its bytes wait for the next arrival.

// Runs after n bytes arrived (the receive message's wParam); dumps the queue before and after.
void ProcessRxData(int n, BoardReplyTarget &target);

// One step of the packet parser: hunt the two start bytes, read command and length, then
// dispatch when the whole reply is queued. Returns false when the step could take nothing
// and change nothing, that is when it has to wait for more bytes.
bool ProcessPacket(BoardReplyTarget &target);

// Drops bytes up to and including the next pair 0xFF 0xFF. A lone 0xFF at the end stays.
void HuntHeader();

// Takes command and length once they and at least two more bytes are queued.
void ReadPacketHeader();
