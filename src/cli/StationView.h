#pragma once

#include "StationBoard.h"

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <map>

// The station's counts: boards finished and how, and their mean time from arrival to result.
struct StationCounts {
    int finished = 0;
    int ok = 0;
    int failed = 0;
    int current = 0;
    qint64 totalMs = 0;
};

// What the technician sees. On a terminal: a live table, one row per port (waiting,
// flashing with phase and blocks, ok or FAILED with "unplug"), under it the counts and the
// time per board, redrawn in place. Piped: one line per event. Quiet (--json, -q): nothing
// but errors. Messages go above the table.
class StationView {
  public:
    enum class Mode { Table, Lines, Quiet };

    StationView(Mode mode, const std::map<QString, StationBoard> &boards,
                const StationCounts &counts);
    ~StationView();

    static Mode modeFor(bool quiet, bool json);

    void message(const QString &text);
    void error(const QString &text);
    // A port's event, for piped output; the table redraws instead.
    void event(const QString &port, const QString &text);
    void changed();
    void setFooterNote(const QString &note);
    // Leaves the table as it stands, below it the lines that follow.
    void finish();

    static QString arrow();

  private:
    QString row(const StationBoard &board) const;
    QString footer() const;
    void draw();
    void clear();

    Mode m_mode;
    const std::map<QString, StationBoard> &m_boards;
    const StationCounts &m_counts;
    QString m_note;
    int m_drawnLines = 0;
    bool m_dirty = false;
    QTimer m_redraw;
    QElapsedTimer m_clock;
};
