// The station's worker processes: one per board, this program's flash on that port, started
// with the checked file on its standard input; its events read as they come, its phase held
// to its deadline, and all of them stopped at a second signal.

#include "StationRunner.h"

#include "BoardPhase.h"
#include "BoardState.h"
#include "WorkerDeadline.h"
#include "link/EventWait.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {
// Program milliseconds the workers are given to stop after a second signal.
constexpr int StopWorkersMs = 5000;
} // namespace

void StationRunner::start(StationBoard &board, const PresentDevice &present) {
    const QString port = board.port;
    board = StationBoard();
    board.port = port;
    board.state = PortState::Flashing;
    board.arrivedMs = m_clock.elapsed();
    board.phaseSinceMs = board.lastWordMs = board.arrivedMs;
    ++m_started;

    CliOptions worker = m_options;
    worker.command = QStringLiteral("flash");
    // A board that arrives in its bootloader (a pass that failed before) is flashed from
    // there; its serial number is learnt when it comes back.
    worker.enter = present.role == DeviceRole::Board;
    worker.ports.clear();
    const QStringList arguments = workerArguments(worker, port, QString());

    board.worker = std::make_unique<QProcess>();
    QProcess *process = board.worker.get();
    // Its own process group: the terminal's Ctrl-C reaches the station only, which lets the
    // boards in progress finish. It ends with the station, as a worker of --all does.
    const pid_t station = ::getpid();
    process->setChildProcessModifier([station] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != station)
            ::_exit(int(ExitCode::DeviceFault));
    });
    QObject::connect(process, &QProcess::readyReadStandardOutput,
                     [this, &board] { workerSaid(board); });
    QObject::connect(process, &QProcess::finished, [this, &board] { workerEnded(board); });
    QObject::connect(process, &QProcess::errorOccurred, [this, &board](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            workerEnded(board);
    });
    m_view.event(port, present.role == DeviceRole::Board
                           ? QStringLiteral("board arrived, flashing")
                           : QStringLiteral("bootloader arrived, flashing"));
    process->start(QCoreApplication::applicationFilePath(), arguments);
    // Every board gets the very bytes checked at the start.
    process->write(m_firmware.text());
    process->closeWriteChannel();
}

void StationRunner::workerSaid(StationBoard &board) {
    board.workerOutput += board.worker->readAllStandardOutput();
    qsizetype end = 0;
    while ((end = board.workerOutput.indexOf('\n')) >= 0) {
        const QByteArray line = board.workerOutput.left(end).trimmed();
        board.workerOutput.remove(0, end + 1);
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (!object.contains(QStringLiteral("event"))) {
            if (!object.isEmpty())
                board.result = BoardResult::fromJson(object);
            continue;
        }
        const QString before = board.phase;
        board.applyEvent(object, m_clock.elapsed());
        if (board.phase != before)
            m_view.event(board.port, board.serial.isEmpty()
                                         ? board.phase
                                         : QStringLiteral("%1 %2").arg(board.serial, board.phase));
        m_view.changed();
    }
}

void StationRunner::checkDeadlines() {
    const qint64 now = m_clock.elapsed();
    for (auto &[port, board] : m_boards) {
        if (board.state != PortState::Flashing || !board.worker || !board.killedBecause.isEmpty())
            continue;
        // The station's own steps are bounded as the engine's that they stand for.
        QString phase = board.phase;
        if (phase.isEmpty() || phase == QLatin1String("handshake"))
            phase = BoardPhase::Select;
        else if (phase == BoardPhase::Compare)
            phase = BoardPhase::Verify;
        const QString why = WorkerDeadline::overdue(phase, board.total, now - board.phaseSinceMs,
                                                    now - board.lastWordMs, m_options);
        if (why.isEmpty())
            continue;
        BoardResult reached = board.result;
        reached.port = port;
        reached.phase = phase;
        CliOptions flash = m_options;
        flash.command = QStringLiteral("flash");
        board.killedBecause = why + QStringLiteral("; ") + stoppedBoardState(reached, flash);
        board.worker->kill();
    }
}

void StationRunner::stopWorkers() {
    m_view.message(QStringLiteral("Stopping the boards in progress at once"));
    for (auto &[port, board] : m_boards) {
        if (board.state == PortState::Flashing && board.worker)
            ::kill(pid_t(board.worker->processId()), SIGTERM);
    }
    const bool stopped = waitForEvents([this] { return running() == 0; }, StopWorkersMs);
    if (stopped)
        return;
    for (auto &[port, board] : m_boards) {
        if (board.state == PortState::Flashing && board.worker) {
            board.worker->kill();
            board.worker->waitForFinished(1000);
        }
    }
}
