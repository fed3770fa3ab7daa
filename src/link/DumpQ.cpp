/*
 * Writes a readable picture of the receive ring, first as hex and raw characters, then as
 * printable characters only. Both passes walk the positions from head to tail, and both are
 * skipped when the tail lies below the head, which leaves the pointers and the rules.
 */
#include "DumpQ.h"

#include <QByteArray>
#include <QFileDevice>

namespace {

const char *const LineEnd = "\r\n";

// The entry of position i shows the byte before it; position 0 shows the ring's last slot.
uint8_t byteBefore(const RxQueueState &q, int i) {
    return q.RxQueue[i == 0 ? q.RxQueueSize : i - 1];
}

// Flushing needs a QFileDevice; for other devices the pointer is null and the entry is just
// written.
void writeEntry(QIODevice &out, QFileDevice *file, const QByteArray &entry) {
    out.write(entry);
    if (file)
        file->flush();
}

} // namespace

void WriteDumpQ(QIODevice &out, const RxQueueState &q) {
    QFileDevice *file = qobject_cast<QFileDevice *>(&out);
    out.write("RxHeadPtr=" + QByteArray::number(q.RxHeadPtr) +
              "  RxTailPtr=" + QByteArray::number(q.RxTailPtr) + LineEnd);

    const bool inOrder = q.RxTailPtr >= q.RxHeadPtr;
    if (inOrder) {
        for (int i = q.RxHeadPtr; i <= q.RxTailPtr; ++i) {
            const uint8_t b = byteBefore(q, i);
            QByteArray entry = QByteArray::number(b, 16).rightJustified(2, '0').toUpper();
            entry += '@';
            entry += static_cast<char>(b);
            entry += " -";
            writeEntry(out, file, entry);
            // Lines break by ring position, not by entry count: starting at head 14, the first
            // line holds positions 14, 15 and 16.
            if (i % 16 == 0)
                out.write(LineEnd);
        }
    }
    out.write(QByteArray("---------------------------------") + LineEnd);

    if (inOrder) {
        for (int i = q.RxHeadPtr; i <= q.RxTailPtr; ++i) {
            const uint8_t b = byteBefore(q, i);
            if (b >= 32 && b <= 126)
                writeEntry(out, file, QByteArray(1, static_cast<char>(b)) + '-');
        }
    }
    out.write(QByteArray(LineEnd) + "=================================" + LineEnd + LineEnd);
    if (file)
        file->flush();
}
