/*
 * Feeds numbered reports to the board a few at a time, driven by a 1 ms timer and by the host's
 * acknowledgements. start() resets the counters, and feed() tops up the board's queue until the
 * count, the queue depth or the window stops it.
 */
#include "ReportStream.h"

#include "sim/VirtualBoard.h"

namespace {
const QByteArray AckMarker = QByteArrayLiteral("ACK:");
// Reports handed to the board but not yet sent: enough to keep its pace, few enough that a
// stop takes effect at once.
constexpr int QueuedAhead = 2;
} // namespace

ReportStream::ReportStream(VirtualBoard &board, QObject *parent) : QObject(parent), m_board(board) {
    m_feeder.setInterval(1);
    connect(&m_feeder, &QTimer::timeout, this, &ReportStream::feed);
}

void ReportStream::start(uint32_t count, uint32_t window) {
    m_next = 0;
    m_count = count;
    m_window = window;
    m_acknowledged = 0;
    m_feeder.start();
    feed();
}

void ReportStream::stop() { m_feeder.stop(); }

bool ReportStream::takeAcknowledgement(const QByteArray &report64) {
    if (!report64.startsWith(AckMarker) || report64.size() < AckMarker.size() + 4)
        return false;
    uint32_t received = 0;
    // The cast to uint8_t keeps a byte of 0x80 or more from spreading its sign into the upper
    // bits; 00 00 01 02 gives 258.
    for (int i = 0; i < 4; ++i)
        received = received << 8 | uint8_t(report64[AckMarker.size() + i]);
    m_acknowledged = received;
    feed();
    return true;
}

void ReportStream::feed() {
    if (!m_board.isOnBus() || m_next >= m_count) {
        m_feeder.stop();
        return;
    }
    // With a window of 8 and 10 acknowledged, number 17 may still go, while 18 waits because 18 -
    // 10 is no longer below 8.
    while (m_next < m_count && m_board.pendingInputReports() < QueuedAhead &&
           (m_window == 0 || m_next - m_acknowledged < m_window)) {
        QByteArray report(64, char(Filler));
        for (int i = 0; i < 4; ++i)
            report[i] = char(uint8_t(m_next >> (24 - 8 * i)));
        m_board.injectBytes(report);
        ++m_next;
    }
}
