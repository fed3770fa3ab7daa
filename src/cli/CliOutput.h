#pragma once

#include <QElapsedTimer>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdint>

// What the user reads. Results and information go to stdout, warnings and errors to stderr,
// each written whole and flushed, so a pipe (tee) gets them in order. A phase (erase,
// program, verify, read) shows a progress bar on a terminal, redrawn in place and as wide
// as the terminal, and one line when it ends. --all keeps one live line per board on a
// terminal. -q keeps errors only; --json keeps stdout for the one result object and says
// nothing else there; --no-progress draws no bar and no live lines.
class CliOutput {
  public:
    CliOutput(bool quiet, bool json, bool terminal, bool progress = true);
    ~CliOutput();

    // Whether bars and live lines may be drawn: stderr is a terminal, and so is stdout unless
    // it carries data of its own. Lines that go through a pipe (tee) to the same terminal
    // would land in the middle of a bar.
    static bool barsCanBeDrawn(bool stdoutCarriesData);

    void line(const QString &text);
    void warning(const QString &text);
    void error(const QString &text);

    // A phase without blocks (the erase) shows its time only.
    void startPhase(const QString &name);
    void progress(uint32_t done, uint32_t total);
    void endPhase(const QString &outcome);
    // Ends a bar cut short (a signal): the terminal's line is left clean.
    void abortPhase();

    // Lines redrawn in place below everything else (one per board); other output goes above
    // them. endLiveLines leaves the last ones standing.
    void setLiveLines(const QStringList &lines);
    void endLiveLines();
    bool showsLiveLines() const { return !quiet() && m_terminal && m_progress; }

    bool quiet() const { return m_quiet || m_json; }
    // When stdout carries data (read -), the lines go to stderr.
    void setLinesOnStderr(bool onStderr) { m_linesOnStderr = onStderr; }

    // A worker tells its parent what it learnt on the way, as one JSON line on stdout with
    // an "event" (the board's serial number, the image's digest), whether quiet or not.
    void setWorker(bool on) { m_worker = on; }
    void event(const QString &name, QJsonObject fields = {});

  private:
    void drawBar();
    void clearBar();
    void clearLive();
    void drawLive();

    bool m_quiet;
    bool m_json;
    bool m_terminal;
    bool m_progress;
    bool m_linesOnStderr = false;
    QStringList m_live;
    int m_liveShown = 0;
    QString m_phase;
    uint32_t m_done = 0;
    uint32_t m_total = 0;
    QElapsedTimer m_clock;
    // Keeps the time on a bar moving while no block is done (the erase).
    QTimer m_ticker;
    bool m_barShown = false;
    bool m_worker = false;
};
