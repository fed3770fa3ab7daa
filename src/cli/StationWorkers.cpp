// The station's worker processes: one per board, this program's flash on that port, run by a
// BoardWorker as --all runs its own; its events read as they come, its step held to its
// deadline, and all of them stopped at a second signal.

#include "StationRunner.h"

#include "BoardPhase.h"
#include "BoardState.h"
#include "WorkerDeadline.h"
#include "link/EventWait.h"

#include <QCoreApplication>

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
    board.phaseSinceMs = board.arrivedMs;
    ++m_started;

    CliOptions worker = m_options;
    worker.command = QStringLiteral("flash");
    // A board that arrives in its bootloader (a pass that failed before) is flashed from
    // there; its serial number is learnt when it comes back.
    worker.enter = present.role == DeviceRole::Board;
    worker.ports.clear();

    m_view.event(port, present.role == DeviceRole::Board
                           ? QStringLiteral("board arrived, flashing")
                           : QStringLiteral("bootloader arrived, flashing"));
    board.worker = std::make_unique<BoardWorker>(port, QString(), worker.command);
    // Every board gets the very bytes checked at the start.
    board.worker->start(
        QCoreApplication::applicationFilePath(), workerArguments(worker, port, QString()),
        m_firmware.text(),
        [this, &board](BoardWorker &ended) {
            if (ended.finished())
                workerEnded(board);
        },
        [this, &board](BoardWorker &, const QJsonObject &event) { workerSaid(board, event); });
}

void StationRunner::workerSaid(StationBoard &board, const QJsonObject &event) {
    const QString before = board.phase;
    board.applyEvent(event, m_clock.elapsed());
    if (board.phase != before)
        m_view.event(board.port, board.serial.isEmpty()
                                     ? board.phase
                                     : QStringLiteral("%1 %2").arg(board.serial, board.phase));
    m_view.changed();
}

QString StationRunner::stoppedState(const StationBoard &board) const {
    BoardResult reached = board.result;
    reached.port = board.port;
    // The station's own handshake is part of the board's selection.
    reached.phase = board.phase.isEmpty() || board.phase == QLatin1String("handshake")
                        ? BoardPhase::Select
                        : board.phase;
    CliOptions flash = m_options;
    flash.command = QStringLiteral("flash");
    return stoppedBoardState(reached, flash);
}

void StationRunner::checkDeadlines() {
    const qint64 now = m_clock.elapsed();
    for (auto &[port, board] : m_boards) {
        if (board.state != PortState::Flashing || !board.worker || board.worker->killed())
            continue;
        const QString why =
            WorkerDeadline::overdue(board.phase, board.total, now - board.phaseSinceMs,
                                    board.worker->silentMs(), m_options);
        if (!why.isEmpty())
            board.worker->kill(why + QStringLiteral("; ") + stoppedState(board));
    }
}

void StationRunner::stopWorkers() {
    m_view.message(QStringLiteral("Stopping the boards in progress at once"));
    for (auto &[port, board] : m_boards) {
        if (board.state == PortState::Flashing && board.worker)
            board.worker->stop();
    }
    const bool stopped = waitForEvents([this] { return running() == 0; }, StopWorkersMs);
    if (stopped)
        return;
    for (auto &[port, board] : m_boards) {
        if (board.state == PortState::Flashing && board.worker)
            board.worker->kill(stoppedState(board) +
                               QStringLiteral(" (the worker did not stop and was ended)"));
    }
}
