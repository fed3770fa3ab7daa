// Arbitrary bytes from the board, cut into input reports, through the receive queue and the
// reply parser. The parser must end every run, never read outside the ring, and keep its
// state consistent whatever arrives.
#include "link/BoardReplyTarget.h"
#include "link/DumpQ.h"
#include "link/PacketParser.h"
#include "link/SerialProcesses.h"

#include <QBuffer>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

class NoOpTarget : public BoardReplyTarget {
  public:
    void SbarInfoMsg(const QString &, int) override {}
    void WriteDebugString(const QString &) override {}
    void UpdateChargerStatus(uint8_t, uint8_t) override {}
    void SetAPILevel_USB(uint8_t) override {}
    void SetAPILevel_BTLE(uint8_t) override {}
    void SetFixtureConnected(bool) override {}
    TFixtureType FixtureType() const override { return m_type; }
    void SetFixtureType(TFixtureType Value) override { m_type = Value; }
    QString SerialNumberStr() const override { return m_serial; }
    void SetSerialNumberStr(const QString &Value) override { m_serial = Value; }
    void SetFirmwareVerStr(const QString &) override {}
    void StopPolling() override {}
    void MarkBoardInitDone() override {}
    void PostToMainWindow(int, intptr_t, intptr_t) override {}
    void DumpQ() override {}

  private:
    TFixtureType m_type = TFixtureType::ftyNONE;
    QString m_serial;
};

void check(bool holds) {
    if (!holds)
        std::abort();
}

void checkState() {
    const LinkState &link = linkState();
    const RxQueueState &rx = link.rx;
    check(rx.RxHeadPtr >= 0 && rx.RxHeadPtr <= rx.RxQueueSize);
    check(rx.RxTailPtr >= 0 && rx.RxTailPtr <= rx.RxQueueSize);
    check(rx.RxQueueCount() >= 0 && rx.RxQueueCount() <= rx.RxQueueSize);
    const ParserState &parser = link.parser;
    check(!parser.HeaderComplete || parser.HeaderFound);
    check(!parser.HeaderFound || parser.InPacket);
    check(parser.HeaderComplete || parser.RxLength == 0);
}

} // namespace

// Input: one byte choosing the ring size (mostly the program's 1024, sometimes a tiny ring
// so that wrapping and overflow happen often), then reports, each a length byte (its low six
// bits + 1 bytes follow) and its bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    resetLinkState();
    InitRxQueue(data[0] < 32 ? data[0] : 1024);
    NoOpTarget target;
    size_t pos = 1;
    while (pos < size) {
        const int wanted = (data[pos] & 0x3F) + 1;
        const bool dump = data[pos] & 0x40;
        ++pos;
        const int length = static_cast<int>(std::min<size_t>(wanted, size - pos));
        linkState().rx.PutRxBytes(data + pos, length);
        pos += length;
        checkState();
        ProcessRxData(length, target);
        checkState();
        if (dump) {
            QBuffer log;
            log.open(QIODevice::WriteOnly);
            WriteDumpQ(log, linkState().rx);
        }
    }
    return 0;
}
