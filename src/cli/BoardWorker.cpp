/*
 * Runs one worker process and follows it through the JSON lines it writes. start launches it and
 * connects its signals; output then goes through readEvents, which updates the result, the block
 * counts and the clocks and calls the listeners. end takes effect once: it drains what is left and
 * makes up a failure result if the worker sent none. stop and kill merely ask for the end, which
 * arrives later through the finished signal. Both use m_process unchecked, so start has to come
 * first.
 */
#include "BoardWorker.h"

#include "BoardPhase.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

BoardWorker::BoardWorker(const QString &port, const QString &device, const QString &command)
    : m_port(port), m_device(device) {
    // Filled in before the process exists, so that a worker which dies without a word still has a
    // result naming its command, port and phase.
    m_result.command = command;
    m_result.port = port;
    m_result.phase = BoardPhase::Select;
}

BoardWorker::~BoardWorker() {
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(1000);
    }
}

void BoardWorker::start(const QString &program, const QStringList &arguments,
                        const QByteArray &input, Changed changed, EventSeen seen) {
    m_changed = std::move(changed);
    m_seen = std::move(seen);
    m_process = std::make_unique<QProcess>();
    // Taken before the fork and captured by value: in the child, getppid differs from it once the
    // parent has died and the child has been handed to another process.
    const pid_t parent = ::getpid();
    m_process->setChildProcessModifier([parent] {
        // A process group of its own: the terminal's signals reach the parent alone, which
        // stops every worker itself, and a stopped worker is never hung up by the kernel as a
        // member of an orphaned group.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The parent may have ended before the line above took effect.
        if (::getppid() != parent)
            ::_exit(int(ExitCode::DeviceFault));
    });
    QObject::connect(m_process.get(), &QProcess::readyReadStandardOutput, [this] { readEvents(); });
    QObject::connect(m_process.get(), &QProcess::finished, [this] { end(); });
    // QProcess sends no finished signal for a program that could not be started, so end is called
    // from here. Setting m_haveResult keeps end from replacing the message, while m_answered stays
    // false because the worker itself said nothing. Other errors are left to the finished signal.
    QObject::connect(m_process.get(), &QProcess::errorOccurred,
                     [this](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return;
                         m_result.code = ExitCode::DeviceFault;
                         m_result.message = m_process->errorString();
                         m_haveResult = true;
                         end();
                     });
    m_phaseClock.start();
    m_silence.start();
    m_process->start(program, arguments);
    if (!input.isEmpty())
        m_process->write(input);
    // The channel closes after the queued input has been written. It is closed without input too,
    // so a worker reading to the end of its standard input does not wait forever.
    m_process->closeWriteChannel();
}

void BoardWorker::stop() {
    if (!m_finished && m_process->state() != QProcess::NotRunning)
        m_process->terminate();
}

// The killed() test keeps the first reason. It works by that text being non-empty, so why must not
// be empty. A result line the worker managed to send still wins over the reason in end.
void BoardWorker::kill(const QString &why) {
    if (m_finished || killed() || m_process->state() == QProcess::NotRunning)
        return;
    m_killedBecause = why;
    m_process->kill();
}

void BoardWorker::readEvents() {
    m_pending += m_process->readAllStandardOutput();
    qsizetype lineEnd = 0;
    // Output comes in arbitrary pieces, so only complete lines are taken and the rest waits in
    // m_pending. If one full object and half of the next arrive, the first is handled now and the
    // half once its newline comes.
    while ((lineEnd = m_pending.indexOf('\n')) >= 0) {
        const QByteArray line = m_pending.left(lineEnd).trimmed();
        m_pending.remove(0, lineEnd + 1);
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        // Text that is no JSON object parses to an empty one and is skipped, without counting as a
        // sign of life for silentMs.
        if (object.isEmpty())
            continue;
        m_silence.restart();
        // An object without an "event" key is the worker's result and replaces everything gathered
        // so far; phase and port are carried over if it leaves them empty.
        if (!object.contains(QStringLiteral("event"))) {
            const QString phase = m_result.phase;
            m_result = BoardResult::fromJson(object);
            if (m_result.phase.isEmpty())
                m_result.phase = phase;
            if (m_result.port.isEmpty())
                m_result.port = m_port;
            m_haveResult = m_answered = true;
            continue;
        }
        if (m_seen)
            m_seen(*this, object);
        // Only a phase event moves the phase; the others (handshake, board, image, current)
        // come within one and change nothing followed here.
        if (object.value(QStringLiteral("event")).toString() != QLatin1String("phase"))
            continue;
        const QString phase = object.value(QStringLiteral("phase")).toString();
        if (phase != m_result.phase) {
            m_result.phase = phase;
            m_phaseClock.restart();
            m_done = 0;
            m_total = 0;
        }
        if (const QString serial = object.value(QStringLiteral("serial")).toString();
            !serial.isEmpty())
            m_result.serial = serial;
        if (const QString before = object.value(QStringLiteral("firmware_before")).toString();
            !before.isEmpty())
            m_result.firmwareBefore = before;
        // Missing counts read as 0, so a phase event without blocks clears the counts even when
        // the phase stays the same.
        m_done = uint32_t(object.value(QStringLiteral("done")).toInteger());
        m_total = uint32_t(object.value(QStringLiteral("total")).toInteger());
        if (m_changed)
            m_changed(*this);
    }
}

void BoardWorker::end() {
    if (m_finished)
        return;
    // A last line the worker did not end counts as well.
    m_pending += m_process->readAllStandardOutput() + '\n';
    // Read before m_finished is set: listeners called for the last lines still see a running
    // worker, and the call at the end of this method is the one that sees it finished.
    readEvents();
    m_finished = true;
    for (const QByteArray &line : m_process->readAllStandardError().split('\n')) {
        if (!line.trimmed().isEmpty())
            m_errorLines << QString::fromLocal8Bit(line.trimmed());
    }
    // Without a result line the account is made up here, most telling cause first: a kill from
    // this side also shows as a crash exit, so its reason has to be tested before the exit status.
    if (!m_haveResult) {
        m_result.code = ExitCode::DeviceFault;
        if (!m_killedBecause.isEmpty())
            m_result.message = m_killedBecause;
        else if (m_process->exitStatus() == QProcess::CrashExit)
            m_result.message = QStringLiteral("the worker process ended by a signal");
        else
            m_result.message = QStringLiteral("the worker process ended with status %1 and no "
                                              "result")
                                   .arg(m_process->exitCode());
    }
    if (m_changed)
        m_changed(*this);
}
