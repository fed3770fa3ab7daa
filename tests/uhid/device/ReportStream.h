#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <cstdint>

class VirtualBoard;

// Numbered reports sent by the board, for the test of report order: the sequence number in
// the first four bytes (most significant first), 0xA5 in the rest. They leave the board at
// its report pace, among whatever else it sends. With a window, no more than that many are
// ahead of what the host has acknowledged with an output report "ACK:" followed by the count
// it received (four bytes, most significant first).
class ReportStream : public QObject {
  public:
    static constexpr uint8_t Filler = 0xA5;

    explicit ReportStream(VirtualBoard &board, QObject *parent = nullptr);

    // window 0: no flow control.
    void start(uint32_t count, uint32_t window);
    void stop();
    // True when the host's report was an acknowledgement; the board never sees those.
    bool takeAcknowledgement(const QByteArray &report64);

  private:
    void feed();

    VirtualBoard &m_board;
    QTimer m_feeder;
    uint32_t m_next = 0;
    uint32_t m_count = 0;
    uint32_t m_window = 0;
    uint32_t m_acknowledged = 0;
};
