/*
 * Lays out the progress line by measuring its text parts first and giving the bar what is left of
 * the width, and asks the terminal how wide it is.
 */
#include "ProgressBar.h"

#include <algorithm>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {
constexpr int MaxBarWidth = 40;
constexpr int MinBarWidth = 5;
} // namespace

QString progressBarText(const QString &label, uint32_t done, uint32_t total, double seconds,
                        int columns, int tick) {
    const QString blocks = total > 0 ? QStringLiteral(" %1/%2").arg(done).arg(total) : QString();
    const QString time = QStringLiteral(" %1 s").arg(seconds, 0, 'f', 1);
    const QString head = label + QLatin1Char(' ');
    // One column stays free at the end and two go to the brackets. With 80 columns and 20
    // characters of text, 57 are left, which MaxBarWidth cuts to 40.
    const int room = columns - 1 - int(head.size() + blocks.size() + time.size()) - 2;
    QString text = head;
    if (room >= MinBarWidth) {
        const int width = std::min(room, MaxBarWidth);
        QString track(width, QLatin1Char('.'));
        if (total > 0) {
            // The 64-bit product cannot overflow, and min() keeps the filled part inside the
            // track. 12 of 48 blocks at width 40 fill 10 places.
            const int filled = int(uint64_t(std::min(done, total)) * uint64_t(width) / total);
            track.replace(0, filled, QString(filled, QLatin1Char('#')));
        } else {
            track[tick % width] = QLatin1Char('#');
        }
        text += QLatin1Char('[') + track + QLatin1Char(']');
    }
    text += blocks + time;
    return text.left(std::max(0, columns - 1));
}

int terminalColumns() {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}
