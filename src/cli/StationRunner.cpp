/*
 * Runs the flashing station: it follows each USB port through waiting, flashing and finished, and
 * starts a pass when a board appears on a waiting port. Bus events lead to devicesChanged() and
 * deviceLeft(), which move ports back to waiting and start boards; workerEnded() logs and counts a
 * result and then looks at the bus again. All of them share m_boards, keyed by port. m_ended stops
 * new starts, and run() returns once it is set and no port is flashing.
 */
#include "StationRunner.h"

#include "BoardPhase.h"
#include "BoardState.h"
#include "SignalWatch.h"
#include "link/EventWait.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {
// Time between two deadline checks in ms, so a passed deadline can be noticed about a quarter of a
// second late.
constexpr int DeadlineCheckMs = 250;

QJsonValue textOrNull(const QString &text) {
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// Flushed line by line, so a program reading stdout through a pipe gets each board's result when
// it is ready.
void printJsonLine(const QJsonObject &object) {
    const QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
}
} // namespace

StationRunner::StationRunner(const CliOptions &options, DeviceWatch &watch,
                             const CheckedFirmware &firmware)
    : m_options(options), m_watch(watch), m_firmware(firmware),
      m_view(StationView::modeFor(options.quiet, options.json), m_boards, m_counts),
      m_fileName(QFileInfo(options.file).fileName()) {
    // Ports named on the command line get their entry now, so they exist as waiting ports before
    // any board arrives. Without named ports, entries are made as devices show up.
    for (const QString &port : options.ports)
        m_boards[port].port = port;
}

StationRunner::~StationRunner() = default;

bool StationRunner::watches(const QString &port) const {
    return m_options.ports.isEmpty() || m_options.ports.contains(port);
}

int StationRunner::running() const {
    return int(std::count_if(m_boards.begin(), m_boards.end(), [](const auto &entry) {
        return entry.second.state == PortState::Flashing;
    }));
}

// A count of 0 means no limit. The limit is compared with the boards started, not finished, so
// boards still in progress use it up: with a count of 5 and m_started at 5, no sixth board starts.
bool StationRunner::mayStartMore() const {
    if (m_signals > 0 || m_ended)
        return false;
    return m_options.count == 0 || m_started < m_options.count;
}

int StationRunner::run() {
    QString error;
    // The log is opened before anything is started, so a bad log path ends the run with no board
    // touched.
    if (!m_log.open(m_options.logFile, error)) {
        m_view.error(error);
        return int(ExitCode::Usage);
    }

    // Lives until run() returns; its destructor then gives the signals their default actions back.
    const SignalWatch stopSignals([this](int signal) { signalled(signal); });
    QObject::connect(&m_watch, &DeviceWatch::changed, [this] { devicesChanged(); });
    QObject::connect(&m_watch, &DeviceWatch::deviceLeft,
                     [this](HidDevice *device, const QString &port) { deviceLeft(device, port); });

    m_clock.start();
    m_view.message(
        QStringLiteral("Station: %1 on %2%3; plug boards in")
            .arg(m_fileName,
                 m_options.ports.isEmpty()
                     ? QStringLiteral("every port")
                     : QStringLiteral("ports ") + m_options.ports.join(QStringLiteral(", ")),
                 m_options.logFile.isEmpty() ? QString()
                                             : QStringLiteral(", log ") + m_options.logFile));
    // Called once by hand for the devices that are already plugged in, which may cause no further
    // change event.
    devicesChanged();
    QTimer deadlines;
    deadlines.setInterval(DeadlineCheckMs);
    QObject::connect(&deadlines, &QTimer::timeout, [this] { checkDeadlines(); });
    deadlines.start();
    // Every phase of every worker is bounded (checkDeadlines); the station itself runs until
    // its count or a signal.
    waitForEvents([this] { return m_ended && running() == 0; }, 0);
    m_view.finish();
    printSummary();
    // The signal's own status is returned only after a second signal, for example 130 for SIGINT.
    // After a single signal the boards in progress finish, and their results decide the status.
    return m_stopSignal > 0 && m_signals > 1 ? SignalWatch::exitStatus(m_stopSignal) : m_exitStatus;
}

// Works in two passes. The first makes entries for new ports and adopts boards that came back; the
// second decides for each port whether it is free again and whether to start on it. New entries
// are thus all in place before the second loop walks the map.
void StationRunner::devicesChanged() {
    for (const PresentDevice &present : m_watch.devices()) {
        if (present.port.isEmpty()) {
            // This runs on each bus change, so the path is remembered and the warning is given
            // once per path.
            if (!m_unfollowable.contains(present.path)) {
                m_unfollowable << present.path;
                m_view.message(QStringLiteral("warning: %1 has no known USB port, so it cannot "
                                              "be followed through its bootloader; left alone")
                                   .arg(present.path));
            }
            continue;
        }
        // Must come before the lookup below, which creates a missing entry: a port that is not
        // watched would otherwise be served by the second loop.
        if (!watches(present.port))
            continue;
        StationBoard &board = m_boards[present.port];
        board.port = present.port;
        // An ok board that was not back when its worker ended is taken here as the finished board.
        // Otherwise the board just flashed would count as a new arrival and be flashed again. A
        // bootloader is not adopted.
        if (board.state == PortState::Finished && board.adoptReturn &&
            present.role == DeviceRole::Board) {
            board.resultDevice = present.device;
            board.adoptReturn = false;
        }
    }
    for (auto &[port, board] : m_boards) {
        const PresentDevice *boardHere = m_watch.onPort(DeviceRole::Board, port);
        const PresentDevice *bootloaderHere = m_watch.onPort(DeviceRole::Bootloader, port);
        // If both are listed on one port, the running board wins over the bootloader.
        const PresentDevice *here = boardHere ? boardHere : bootloaderHere;
        // A board in the finished one's place, its leaving not told apart (one scan saw both).
        const bool replaced = board.state == PortState::Finished && here && board.resultDevice &&
                              !m_watch.isPresent(board.resultDevice);
        // Cleared so that the old device is no longer compared with what is on the port now.
        if (replaced) {
            board.resultDevice = nullptr;
            board.adoptReturn = false;
        }
        // While adoptReturn is set, an empty port stays finished, because its board is still
        // expected back. A replaced board frees the port although something is plugged in.
        if ((board.state == PortState::Finished && !here && !board.adoptReturn) || replaced) {
            board.state = PortState::Waiting;
            m_view.event(port, QStringLiteral("empty, waiting"));
        }
        // Not an else branch: a port set to waiting just above can start its new board in the same
        // pass.
        if (board.state == PortState::Waiting && here && mayStartMore())
            start(board, *here);
    }
    m_view.changed();
}

// Frees a finished port when exactly its finished board leaves. A device that leaves during
// flashing changes nothing here, and the pointer is only compared. The next start is left to
// devicesChanged().
void StationRunner::deviceLeft(HidDevice *device, const QString &port) {
    // find() rather than [], so that a device leaving an unknown port does not create an entry.
    const auto found = m_boards.find(port);
    if (found == m_boards.end())
        return;
    StationBoard &board = found->second;
    if (board.state == PortState::Finished && board.resultDevice == device) {
        board.resultDevice = nullptr;
        board.state = PortState::Waiting;
        m_view.event(port, QStringLiteral("unplugged, waiting"));
    }
}

// Closes one board's pass in a fixed order: take the result, settle the outcome, log it, count it,
// then mark the port finished and look for the next board. The log record needs finishedMs and the
// outcome, so both are set before it is built.
void StationRunner::workerEnded(StationBoard &board) {
    // Lets each pass be counted once. The worker is moved out of the board further down, so a
    // second run for the same pass would find none.
    if (board.state != PortState::Flashing)
        return;
    board.finishedMs = m_clock.elapsed();
    board.result = board.worker->result();
    const bool answered = board.worker->answered();
    board.result.port = board.port;
    // What the result leaves empty is filled from the worker's earlier events, so a board that
    // failed midway can still be logged with its serial and old firmware.
    if (board.result.serial.isEmpty())
        board.result.serial = board.serial;
    if (board.result.firmwareBefore.isEmpty())
        board.result.firmwareBefore = board.firmwareBefore;
    board.serial = board.result.serial;

    int exitCode = int(board.result.code);
    // After a second signal, a board that did not end ok counts as stopped, whatever its own code:
    // with SIGINT, a device fault (6) is recorded as 130. A board that still ended ok keeps its
    // ok.
    if (m_signals > 1 && board.result.code != ExitCode::Ok) {
        board.outcome = BoardOutcome::Stopped;
        // A worker that stopped on the signal has said where its board was left.
        if (!answered || board.result.message.isEmpty())
            board.result.message = stoppedState(board);
        exitCode = SignalWatch::exitStatus(m_stopSignal);
    } else if (board.result.code != ExitCode::Ok) {
        board.outcome = BoardOutcome::Failed;
    } else {
        board.outcome = board.current ? BoardOutcome::AlreadyCurrent : BoardOutcome::Ok;
    }

    // The line is on the disk before the port shows its result.
    QJsonObject line = record(board);
    // Replaces the exit code that record() took from the result, since a stopped board carries the
    // signal's status instead.
    line.insert(QStringLiteral("exit_code"), exitCode);
    QString error;
    // Without a working log no further board is started, while those in progress still finish. The
    // status rises to at least 6: an ok board's 0 becomes 6, and 130 stays.
    if (!m_log.append(line, error)) {
        m_view.error(error + QStringLiteral("; no new board is started"));
        m_ended = true;
        exitCode = std::max(exitCode, int(ExitCode::DeviceFault));
    }
    if (m_options.json)
        printJsonLine(line);

    // The station ends with the highest status of its boards: 0, 6 and 1 give 6, and a later ok
    // board does not lower it.
    m_exitStatus = std::max(m_exitStatus, exitCode);
    ++m_counts.finished;
    m_counts.totalMs += board.finishedMs - board.arrivedMs;
    switch (board.outcome) {
    case BoardOutcome::Ok:
        ++m_counts.ok;
        break;
    case BoardOutcome::AlreadyCurrent:
        ++m_counts.current;
        break;
    case BoardOutcome::Failed:
    case BoardOutcome::Stopped:
        ++m_counts.failed;
        m_failedBoards << board.result;
        // The summary prints nothing in quiet mode, so a failure is reported here.
        if (m_options.quiet)
            m_view.error(
                QStringLiteral("%1 %2: %3").arg(board.port, board.serial, board.result.message));
        break;
    }

    board.state = PortState::Finished;
    const PresentDevice *boardHere = m_watch.onPort(DeviceRole::Board, board.port);
    const PresentDevice *bootloaderHere = m_watch.onPort(DeviceRole::Bootloader, board.port);
    const bool back =
        board.outcome == BoardOutcome::Ok || board.outcome == BoardOutcome::AlreadyCurrent;
    // A board that is back is the one to wait for: a bootloader still listed is only its
    // leaving not seen yet, and if the board itself has not been seen back yet, it will be.
    if (back)
        board.resultDevice = boardHere ? boardHere->device : nullptr;
    else
        board.resultDevice = boardHere        ? boardHere->device
                             : bootloaderHere ? bootloaderHere->device
                                              : nullptr;
    // Set only for a good board that is not listed yet. A failed board with nothing on its port
    // leaves both fields empty, so the port is free at the next look.
    board.adoptReturn = back && board.resultDevice == nullptr;
    const QString serial = board.serial.isEmpty() ? QStringLiteral("board") : board.serial;
    switch (board.outcome) {
    case BoardOutcome::Ok:
        m_view.event(board.port,
                     QStringLiteral("ok %1 %2 %3 %4 in %5 s, unplug")
                         .arg(serial, board.result.firmwareBefore, StationView::arrow(),
                              board.result.firmwareAfter)
                         .arg(double(board.finishedMs - board.arrivedMs) / 1000.0, 0, 'f', 1));
        break;
    case BoardOutcome::AlreadyCurrent:
        m_view.event(board.port, QStringLiteral("already current %1 %2, unplug")
                                     .arg(serial, board.result.firmwareBefore));
        break;
    case BoardOutcome::Failed:
    case BoardOutcome::Stopped:
        // Only the first line of the message fits the event; the log record and the summary carry
        // all of it.
        m_view.event(board.port,
                     QStringLiteral("FAILED %1: %2, unplug")
                         .arg(serial, board.result.message.section(QLatin1Char('\n'), 0, 0)));
        break;
    }
    // This runs in the worker's own end: it is deleted once that has returned.
    QTimer::singleShot(0, [ended = std::shared_ptr<BoardWorker>(std::move(board.worker))] {});

    // Counts finished boards, so the run does not end while the last ones are in progress.
    if (m_options.count > 0 && m_counts.finished >= m_options.count)
        m_ended = true;
    // The port may already hold another board, or a start may be possible elsewhere, without a new
    // bus event to say so.
    if (!m_ended)
        devicesChanged();
}

// Builds the line for the log and for --json. Texts that are not known become null rather than
// empty.
QJsonObject StationRunner::record(const StationBoard &board) const {
    QJsonObject line;
    line.insert(QStringLiteral("time"),
                QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    line.insert(QStringLiteral("port"), board.port);
    line.insert(QStringLiteral("serial"), textOrNull(board.result.serial));
    line.insert(QStringLiteral("firmware_before"), textOrNull(board.result.firmwareBefore));
    line.insert(QStringLiteral("firmware_after"), textOrNull(board.result.firmwareAfter));
    line.insert(QStringLiteral("file"), m_fileName);
    line.insert(QStringLiteral("image_sha256"), textOrNull(board.imageSha256));
    // A failed board gets the exact reason, such as "verify-mismatch"; the others get the
    // outcome's word, such as "already-current", which no exit status has.
    line.insert(QStringLiteral("result"), board.outcome == BoardOutcome::Failed
                                              ? resultName(board.result.code)
                                              : outcomeName(board.outcome));
    line.insert(QStringLiteral("exit_code"), int(board.result.code));
    line.insert(QStringLiteral("seconds"), board.phaseSeconds());
    line.insert(QStringLiteral("start_ms"),
                board.startMs() < 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(board.startMs()));
    line.insert(QStringLiteral("message"),
                board.outcome == BoardOutcome::Failed || board.outcome == BoardOutcome::Stopped
                    ? QJsonValue(board.result.message)
                    : QJsonValue(QJsonValue::Null));
    return line;
}

// The first signal stops new starts and lets the boards in progress finish; the second stops the
// workers. Later ones only update the count and m_stopSignal, so the last signal decides the
// status: SIGTERM and then SIGINT give 130.
void StationRunner::signalled(int signal) {
    ++m_signals;
    m_stopSignal = signal;
    if (m_signals == 1) {
        // Also what lets run() end: with no board in progress its wait is over at once.
        m_ended = true;
        const int inProgress = running();
        m_view.setFooterNote(
            inProgress == 0
                ? QStringLiteral("stopping")
                : QStringLiteral("stopping: no new board; %1 in progress finish (again: stop "
                                 "them at once)")
                      .arg(inProgress));
        if (inProgress > 0)
            m_view.message(QStringLiteral("Stopping: no new board is started; the %1 in progress "
                                          "finish. Again to stop them at once.")
                               .arg(inProgress));
        return;
    }
    if (m_signals == 2)
        stopWorkers();
}

// Prints the totals and then one line for each failed or stopped board, since both kinds are
// counted as failed.
void StationRunner::printSummary() {
    const auto out = [this](const QString &text) {
        if (m_options.quiet)
            return;
        // The text is converted to the locale's encoding before it is written as raw bytes.
        const QByteArray bytes = (text + QLatin1Char('\n')).toLocal8Bit();
        // With --json stdout holds the boards' objects only.
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_options.json ? stderr : stdout);
        std::fflush(m_options.json ? stderr : stdout);
    };
    out(QString());
    out(QStringLiteral("Station: %1 boards, %2 ok, %3 failed, %4 already current")
            .arg(m_counts.finished)
            .arg(m_counts.ok)
            .arg(m_counts.failed)
            .arg(m_counts.current));
    if (m_failedBoards.isEmpty())
        return;
    out(QStringLiteral("Failed:"));
    for (const BoardResult &result : m_failedBoards)
        out(QStringLiteral("  %1 %2 %3")
                .arg(result.port, -10)
                .arg(result.serial.isEmpty() ? QStringLiteral("-") : result.serial, -10)
                .arg(result.message));
}
