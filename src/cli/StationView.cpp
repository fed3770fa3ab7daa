/*
 * Renders the station's state from a board map and counts it holds by reference and only reads.
 * Callers change that data themselves and then call in here, which at least marks the view dirty;
 * in table mode a timer repaints from the current data when the mark is set. Text printed between
 * repaints first removes the table through clear(), and the next repaint puts it back below that
 * text. The number of lines last drawn ties the two together, since the cursor is moved up by it.
 */
#include "StationView.h"

#include <cstdio>
#include <langinfo.h>
#include <unistd.h>

namespace {
constexpr int RedrawMs = 100;

// Flushes each time, so that text on stdout and stderr appears in the order it was written.
void write(FILE *stream, const QString &text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

QString seconds(qint64 ms) { return QStringLiteral("%1 s").arg(double(ms) / 1000.0, 0, 'f', 1); }
} // namespace

StationView::StationView(Mode mode, const std::map<QString, StationBoard> &boards,
                         const StationCounts &counts)
    : m_mode(mode), m_boards(boards), m_counts(counts) {
    m_clock.start();
    m_redraw.setInterval(RedrawMs);
    // The timer runs in table mode only, and draw() does nothing until m_dirty is set, so an idle
    // station writes nothing.
    QObject::connect(&m_redraw, &QTimer::timeout, [this] { draw(); });
    if (m_mode == Mode::Table)
        m_redraw.start();
}

// The last draw reads m_boards and m_counts, so both must outlive the view; StationRunner declares
// them before m_view, hence they are destroyed after it.
StationView::~StationView() { finish(); }

StationView::Mode StationView::modeFor(bool quiet, bool json) {
    if (quiet || json)
        return Mode::Quiet;
    return ::isatty(STDOUT_FILENO) == 1 ? Mode::Table : Mode::Lines;
}

QString StationView::arrow() {
    // Asked once, at the first call, so the locale must be set by then. Elsewhere than in UTF-8
    // the ASCII form survives the conversion in write().
    static const bool utf8 = QByteArray(nl_langinfo(CODESET)) == "UTF-8";
    return utf8 ? QStringLiteral("\u2192") : QStringLiteral("->");
}

void StationView::message(const QString &text) {
    if (m_mode == Mode::Quiet)
        return;
    clear();
    write(stdout, text + QLatin1Char('\n'));
    m_dirty = true;
}

// Unlike message(), this is not held back in quiet mode.
void StationView::error(const QString &text) {
    clear();
    write(stderr, QStringLiteral("error: ") + text + QLatin1Char('\n'));
    m_dirty = true;
}

void StationView::event(const QString &port, const QString &text) {
    // The time counts from the view's construction: 12345 ms prints as 12.3. One arg() call takes
    // all three values, so a percent sign in the text is not taken for a placeholder.
    if (m_mode == Mode::Lines)
        write(stdout,
              QStringLiteral("%1 %2: %3\n")
                  .arg(QString::number(double(m_clock.elapsed()) / 1000.0, 'f', 1), port, text));
    m_dirty = true;
}

void StationView::changed() { m_dirty = true; }

void StationView::setFooterNote(const QString &note) {
    m_note = note;
    m_dirty = true;
}

void StationView::finish() {
    if (m_mode != Mode::Table)
        return;
    m_redraw.stop();
    m_note = QStringLiteral("station ended");
    m_dirty = true;
    draw();
    m_drawnLines = 0;
    // From here on messages and events print as plain lines under the finished table, and a second
    // finish(), as from the destructor, returns at once.
    m_mode = Mode::Lines;
}

QString StationView::row(const StationBoard &board) const {
    const QString serial = board.serial.isEmpty() ? QStringLiteral("board") : board.serial;
    switch (board.state) {
    case PortState::Waiting:
        return QStringLiteral("waiting");
    case PortState::Flashing: {
        QString text = QStringLiteral("flashing %1").arg(serial);
        if (!board.firmwareBefore.isEmpty())
            text += QLatin1Char(' ') + board.firmwareBefore;
        text +=
            QStringLiteral(": ") + (board.phase.isEmpty() ? QStringLiteral("start") : board.phase);
        // The total is the divisor, so no bar appears before it is known. Multiplying in 64 bits
        // first keeps large counts from overflowing: 30 of 40 blocks gives 600 / 40 = 15 marks and
        // 5 dots.
        if (board.total > 0) {
            const int filled = int(uint64_t(board.done) * 20 / board.total);
            text +=
                QStringLiteral(" [%1%2] %3/%4 blocks")
                    .arg(QString(filled, QLatin1Char('#')), QString(20 - filled, QLatin1Char('.')))
                    .arg(board.done)
                    .arg(board.total);
        }
        return text;
    }
    case PortState::Finished:
        break;
    }
    switch (board.outcome) {
    case BoardOutcome::Ok:
        return QStringLiteral("ok %1 %2 %3 %4, unplug")
            .arg(serial, board.result.firmwareBefore, arrow(), board.result.firmwareAfter);
    case BoardOutcome::AlreadyCurrent:
        return QStringLiteral("already current %1 %2, unplug")
            .arg(serial, board.result.firmwareBefore);
    case BoardOutcome::Failed:
    case BoardOutcome::Stopped:
        break;
    }
    // Only the message's first line is shown, because a row that held a line break would make
    // m_drawnLines too small.
    return QStringLiteral("FAILED %1: %2, unplug")
        .arg(serial, board.result.message.section(QLatin1Char('\n'), 0, 0));
}

QString StationView::footer() const {
    int flashing = 0;
    for (const auto &[port, board] : m_boards)
        flashing += board.state == PortState::Flashing ? 1 : 0;
    QString text = QStringLiteral("boards done %1, ok %2, failed %3, already current %4, "
                                  "in progress %5")
                       .arg(m_counts.finished)
                       .arg(m_counts.ok)
                       .arg(m_counts.failed)
                       .arg(m_counts.current)
                       .arg(flashing);
    // Guards the division while no board is finished. Three boards taking 10000 ms together give
    // 3333 ms, shown as 3.3 s.
    if (m_counts.finished > 0)
        text += QStringLiteral(", time per board ") + seconds(m_counts.totalMs / m_counts.finished);
    return text;
}

void StationView::draw() {
    if (m_mode != Mode::Table || !m_dirty)
        return;
    m_dirty = false;
    QString text;
    // Back to the table's first line; every line is rewritten and cleared to its end.
    if (m_drawnLines > 0)
        text += QStringLiteral("\x1b[%1F").arg(m_drawnLines);
    // Two boards make five lines: heading, two rows, counts and note. The next draw moves up by
    // that number.
    int lines = 0;
    const auto add = [&text, &lines](const QString &line) {
        text += line + QStringLiteral("\x1b[K\n");
        ++lines;
    };
    add(QStringLiteral("%1 %2").arg(QStringLiteral("PORT"), -10).arg(QStringLiteral("STATE")));
    for (const auto &[port, board] : m_boards)
        add(QStringLiteral("%1 %2").arg(port, -10).arg(row(board)));
    if (m_boards.empty())
        add(QStringLiteral("(no board seen yet: plug one in)"));
    add(footer());
    add(m_note.isEmpty() ? QStringLiteral("Ctrl-C: no new board, the ones in progress finish")
                         : m_note);
    // Erases whatever still stands below the new last line.
    text += QStringLiteral("\x1b[J");
    m_drawnLines = lines;
    write(stdout, text);
}

void StationView::clear() {
    if (m_mode != Mode::Table || m_drawnLines == 0)
        return;
    write(stdout, QStringLiteral("\x1b[%1F\x1b[J").arg(m_drawnLines));
    // With zero here the next draw() starts at the cursor instead of moving up over the text just
    // printed.
    m_drawnLines = 0;
}
