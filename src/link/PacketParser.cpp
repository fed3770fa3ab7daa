/*
 * Splits the receive queue into debug text and board packets. ProcessRxData loops over the queue:
 * outside a packet scanDebugText collects text until it meets a start byte, and from there
 * ProcessPacket hunts the header, reads it and dispatches the body. Progress is kept in the shared
 * ParserState, so a packet or a text line may arrive spread over several calls.
 */
#include "PacketParser.h"

#include "BoardCommands.h"
#include "PacketDispatcher.h"
#include "SerialProcesses.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcParser, "lumarek.link.parser", QtInfoMsg)

namespace {

// Takes at most n bytes as debug text, stopping at a packet start (left queued for the hunt).
void scanDebugText(int n, BoardReplyTarget &target) {
    RxQueueState &rx = linkState().rx;
    ParserState &parser = linkState().parser;
    for (int i = 0; i < n && rx.RxQueueCount() > 0; ++i) {
        const uint8_t b = rx.PeekRxByte(0);
        if (b == PacketStartByte) {
            ProcessPacket(target);
            return;
        }
        rx.GetRxByte();
        if (b >= 32 && b <= 128) {
            parser.DebugLine += QChar(b);
        } else if (b == 13) {
            // Copied and cleared before the call, so the target gets the finished line and the
            // next one starts empty.
            const QString line = parser.DebugLine;
            parser.DebugLine.clear();
            target.WriteDebugString(line);
        }
    }
}

} // namespace

void ProcessRxData(int n, BoardReplyTarget &target) {
    LinkState &link = linkState();
    target.DumpQ();
    while (n > 1) {
        if (link.parser.InPacket) {
            // A packet that is still short waits for the next arrival.
            if (!ProcessPacket(target))
                break;
        } else {
            scanDebugText(n, target);
        }
        n = link.rx.RxQueueCount();
        // Between packets RxLength is 0, so another round needs at least 4 queued bytes; fewer
        // wait for the next call.
        if (n <= link.parser.RxLength + 3)
            break;
    }
    target.DumpQ();
}

// Runs as many stages as the queued bytes allow; each stage checks the flag left by the one
// before, so a later call resumes where this one stopped.
bool ProcessPacket(BoardReplyTarget &target) {
    LinkState &link = linkState();
    ParserState &parser = link.parser;
    const bool wasInPacket = parser.InPacket;
    const int queuedBefore = link.rx.RxQueueCount();

    parser.InPacket = true;
    if (!parser.HeaderFound && link.rx.RxQueueCount() > 1)
        HuntHeader();
    if (parser.HeaderFound && !parser.HeaderComplete)
        ReadPacketHeader();
    if (parser.HeaderComplete &&
        link.rx.RxQueueCount() >= DispatchTakeCount(parser.RxCommand, parser.RxLength))
        DispatchPacket(target);

    // False only when the packet was open on entry, is still open and the queue count is
    // unchanged. ProcessRxData relies on this to leave its loop instead of spinning on a short
    // packet.
    return !wasInPacket || !parser.InPacket || link.rx.RxQueueCount() != queuedBefore;
}

void HuntHeader() {
    RxQueueState &rx = linkState().rx;
    ParserState &parser = linkState().parser;
    int dropped = 0;
    while (!parser.HeaderFound && rx.RxQueueCount() >= 2) {
        // Only two start bytes in a row count. Dropping one byte at a time keeps a pair that
        // begins at the next byte, and a last single byte stays queued because it may be the first
        // half of a pair.
        if (rx.PeekRxByte(0) == PacketStartByte && rx.PeekRxByte(1) == PacketStartByte) {
            rx.GetRxByte();
            rx.GetRxByte();
            parser.HeaderFound = true;
        } else {
            rx.GetRxByte();
            ++dropped;
        }
    }
    if (dropped > 0)
        qCDebug(lcParser) << dropped << "bytes dropped before a packet start";
}

void ReadPacketHeader() {
    RxQueueState &rx = linkState().rx;
    ParserState &parser = linkState().parser;
    // Waits for four bytes though it takes two: command, length and the two that follow in a
    // status or ACK reply.
    if (rx.RxQueueCount() < 4)
        return;
    parser.RxCommand = rx.GetRxByte();
    parser.RxLength = rx.GetRxByte();
    parser.HeaderComplete = true;
}
