#pragma once

#include "CliRun.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QProcess>
#include <csignal>
#include <sys/types.h>

// lumarek-flash running while a test acts on it: waits for a line on its output, finds its
// worker processes, sends signals.
class CliProcess {
  public:
    explicit CliProcess(const QStringList &arguments) : m_arguments(arguments) {
        m_process.start(cliProgram(), arguments);
        m_process.waitForStarted();
    }
    ~CliProcess() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    qint64 pid() const { return m_process.processId(); }

    // Waits until stdout holds text (read so far is kept for the result).
    bool waitForOutput(const QString &text, int boundMs = 30000) {
        QElapsedTimer clock;
        clock.start();
        while (!m_out.contains(text) && clock.elapsed() < boundMs) {
            if (!m_process.waitForReadyRead(100) && m_process.state() == QProcess::NotRunning)
                break;
            m_out += QString::fromLocal8Bit(m_process.readAllStandardOutput());
        }
        return m_out.contains(text);
    }

    // The worker processes: this process's children, with the port each works on.
    QList<QPair<pid_t, QString>> workers() const {
        QList<QPair<pid_t, QString>> found;
        QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid()));
        if (!children.open(QIODevice::ReadOnly))
            return found;
        for (const QByteArray &word : children.readAll().split(' ')) {
            bool ok = false;
            const pid_t child = pid_t(word.trimmed().toInt(&ok));
            if (!ok)
                continue;
            QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(child));
            commandLine.open(QIODevice::ReadOnly);
            const QList<QByteArray> arguments = commandLine.readAll().split('\0');
            const qsizetype at = arguments.indexOf("--port");
            found << qMakePair(child, at >= 0 && at + 1 < arguments.size()
                                          ? QString::fromLocal8Bit(arguments[at + 1])
                                          : QString());
        }
        return found;
    }

    // The worker on port; 0 when there is none.
    pid_t workerOn(const QString &port) const {
        for (const auto &[child, itsPort] : workers()) {
            if (itsPort == port)
                return child;
        }
        return 0;
    }

    void signal(int number) const { ::kill(pid_t(pid()), number); }

    CliRun finish(int boundMs = 60000) {
        CliRun run;
        if (!m_process.waitForFinished(boundMs)) {
            ADD_FAILURE() << "lumarek-flash did not end: " << m_arguments.join(' ').toStdString();
            return run;
        }
        run.exitCode = m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
        run.out = m_out + QString::fromLocal8Bit(m_process.readAllStandardOutput());
        run.err = QString::fromLocal8Bit(m_process.readAllStandardError());
        return run;
    }

  private:
    QStringList m_arguments;
    QProcess m_process;
    QString m_out;
};

inline bool processExists(pid_t pid) { return QDir(QStringLiteral("/proc/%1").arg(pid)).exists(); }
// Whether pid is a process that still runs, not only its entry left behind.
inline bool processRuns(pid_t pid) {
    return processExists(pid) && QFile::exists(QStringLiteral("/proc/%1/cmdline").arg(pid));
}
