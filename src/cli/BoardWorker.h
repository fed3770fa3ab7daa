#pragma once

#include "BoardResult.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// One worker process of this program for one board (--worker): it is handed the checked HEX
// file on its standard input, tells its phases and blocks on its standard output as JSON lines
// and ends with its result object there. The worker runs in a process group of its own and is
// bound to end when this process ends (PR_SET_PDEATHSIG), so no worker outlives a parent that
// was killed. Both --all and the station run their workers through it.
class BoardWorker {
  public:
    // Something changed: a phase, its blocks, the end.
    using Changed = std::function<void(BoardWorker &worker)>;
    // Every event line the worker tells (its phases and the rest: handshake, board, image,
    // current), as it comes, before changed is called for it.
    using EventSeen = std::function<void(BoardWorker &worker, const QJsonObject &event)>;

    BoardWorker(const QString &port, const QString &device, const QString &command);
    ~BoardWorker();

    void start(const QString &program, const QStringList &arguments, const QByteArray &input,
               Changed changed, EventSeen seen = {});
    // Asks the worker to stop (SIGTERM, which it answers with its result), or ends it outright;
    // the first reason given for ending it is the one its result tells.
    void stop();
    void kill(const QString &why);

    bool finished() const { return m_finished; }
    bool killed() const { return !m_killedBecause.isEmpty(); }
    // Whether the worker's own result line came; without it the result is this side's account.
    bool answered() const { return m_answered; }
    const QString &port() const { return m_port; }
    const QString &device() const { return m_device; }
    const QString &phase() const { return m_result.phase; }
    uint32_t done() const { return m_done; }
    uint32_t total() const { return m_total; }
    // Program milliseconds since the phase began and since the worker last said anything.
    qint64 phaseElapsedMs() const { return m_phaseClock.elapsed(); }
    qint64 silentMs() const { return m_silence.elapsed(); }
    // The worker's standard error, line by line, once it has ended.
    const QStringList &errorLines() const { return m_errorLines; }
    // The result so far: the phase reached; once finished, the worker's own result.
    const BoardResult &result() const { return m_result; }

  private:
    void readEvents();
    void end();

    QString m_port;
    QString m_device;
    std::unique_ptr<QProcess> m_process;
    Changed m_changed;
    EventSeen m_seen;
    QByteArray m_pending;
    BoardResult m_result;
    bool m_haveResult = false;
    bool m_answered = false;
    bool m_finished = false;
    QString m_killedBecause;
    uint32_t m_done = 0;
    uint32_t m_total = 0;
    QElapsedTimer m_phaseClock;
    QElapsedTimer m_silence;
    QStringList m_errorLines;
};
