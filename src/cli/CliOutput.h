#pragma once

#include <QElapsedTimer>
#include <QJsonObject>
#include <QString>
#include <QTimer>
#include <cstdint>

// What the user reads. Results and information go to stdout, warnings and errors to stderr.
// A phase (erase, program, verify, read) shows a progress bar on a terminal, redrawn in
// place with its blocks and time, and one line when it ends otherwise. -q keeps errors
// only; --json keeps stdout for the one result object and says nothing else there.
class CliOutput {
  public:
    CliOutput(bool quiet, bool json, bool terminal);
    ~CliOutput();

    // Whether stderr is a terminal (where the bars go).
    static bool stderrIsTerminal();

    void line(const QString &text);
    void warning(const QString &text);
    void error(const QString &text);

    // A phase without blocks (the erase) shows its time only.
    void startPhase(const QString &name);
    void progress(uint32_t done, uint32_t total);
    void endPhase(const QString &outcome);

    bool quiet() const { return m_quiet || m_json; }

    // A worker tells its parent what it learnt on the way, as one JSON line on stdout with
    // an "event" (the board's serial number, the image's digest), whether quiet or not.
    void setWorker(bool on) { m_worker = on; }
    void event(const QString &name, QJsonObject fields = {});

  private:
    void drawBar();
    void clearBar();

    bool m_quiet;
    bool m_json;
    bool m_terminal;
    QString m_phase;
    uint32_t m_done = 0;
    uint32_t m_total = 0;
    QElapsedTimer m_clock;
    // Keeps the time on a bar moving while no block is done (the erase).
    QTimer m_ticker;
    bool m_barShown = false;
    bool m_worker = false;
};
