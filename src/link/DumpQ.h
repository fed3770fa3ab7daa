#pragma once

#include "RxQueue.h"

#include <QIODevice>

// Writes the receive queue in the log file's dump format: the two pointers, one hex@char
// entry per position, the printable characters, and a closing rule. Bytes are written as
// they are (Latin-1), lines end in CR LF. A file is flushed after each entry, so the log
// shows the queue up to a crash.
void WriteDumpQ(QIODevice &out, const RxQueueState &q);
