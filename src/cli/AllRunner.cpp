/*
 * Runs one command on every matching device by starting a BoardWorker for each and waiting in the
 * event loop until all have finished. While run waits, workers report through boardChanged, one
 * timer ends overdue workers, another redraws the live lines, and a signal goes to stopAll; all of
 * them work on m_workers, which run fills before the wait. Afterwards run gathers the results into
 * the warnings, the table, the JSON object and the exit code, and m_signal tells it whether the
 * run was stopped.
 */
#include "AllRunner.h"

#include "BoardPhase.h"
#include "BoardState.h"
#include "ProgressBar.h"
#include "ReadDestination.h"
#include "SignalWatch.h"
#include "WorkerDeadline.h"
#include "link/EventWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTimer>
#include <algorithm>

namespace {

constexpr int DeadlineCheckMs = 100;
constexpr int LiveRedrawMs = 100;

QString orDash(const QString &text) { return text.isEmpty() ? QStringLiteral("-") : text; }

// The table's last column; a stopped board's state was said in full above it.
QString resultText(const BoardResult &result) {
    if (result.code == ExitCode::Ok)
        return resultName(result.code);
    // Codes from Hangup upwards stand for a stopped run, so this comparison relies on the order of
    // ExitCode's values.
    if (result.code >= ExitCode::Hangup)
        return resultName(result.code) + QStringLiteral(" during ") + result.phase;
    return resultName(result.code) + QStringLiteral(": ") + result.message;
}

QString roleNames(bool boards) {
    return boards ? QStringLiteral("boards") : QStringLiteral("bootloaders");
}

} // namespace

// The references and the firmware pointer are kept, so what they name must outlive this object.
// firmware may be null; the workers are then started with empty data.
AllRunner::AllRunner(const CliOptions &options, CliOutput &output, DeviceWatch &watch,
                     const CheckedFirmware *firmware)
    : m_options(options), m_output(output), m_watch(watch), m_firmware(firmware) {}

bool AllRunner::allFinished() const {
    return std::all_of(m_workers.begin(), m_workers.end(),
                       [](const auto &worker) { return worker->finished(); });
}

ExitCode AllRunner::run(QJsonObject &json) {
    // Boards running their firmware are the targets when they are to be sent into the bootloader;
    // otherwise the targets are devices already in it.
    const bool boards = m_options.enter || m_options.command == QLatin1String("enter");
    const QList<PresentDevice> targets =
        m_watch.devices(boards ? DeviceRole::Board : DeviceRole::Bootloader);
    json.insert(QStringLiteral("command"), m_options.command);
    if (targets.isEmpty()) {
        QString message =
            boards ? QStringLiteral("no board found") : QStringLiteral("no bootloader found");
        // The hint counts the boards that --enter would have found: one gives "1 running board is
        // present", two give "2 running boards are present".
        const QList<PresentDevice> running = m_watch.devices(DeviceRole::Board);
        if (!boards && !running.isEmpty() && m_options.command != QLatin1String("reset"))
            message +=
                QStringLiteral(", but %1 running board%2 present: add --enter to send "
                               "them into their bootloaders first")
                    .arg(running.size())
                    .arg(running.size() == 1 ? QStringLiteral(" is") : QStringLiteral("s are"));
        if (!m_options.json)
            m_output.error(message);
        json.insert(QStringLiteral("boards"), QJsonArray());
        json.insert(QStringLiteral("result"), resultName(ExitCode::NoDevice));
        json.insert(QStringLiteral("exit_code"), int(ExitCode::NoDevice));
        json.insert(QStringLiteral("message"), message);
        return ExitCode::NoDevice;
    }

    // Each board's file, where the name tells it without the board's serial, is checked
    // before any board is touched.
    if (m_options.command == QLatin1String("read") &&
        !m_options.file.contains(QLatin1String("{serial}"))) {
        // The first problem ends the run for all boards, since no worker has been started yet.
        for (const PresentDevice &target : targets) {
            const QString problem = ReadDestination::problem(
                ReadDestination::expand(m_options.file, target.port, {}), m_options.force);
            if (problem.isEmpty())
                continue;
            if (!m_options.json)
                m_output.error(problem);
            json.insert(QStringLiteral("boards"), QJsonArray());
            json.insert(QStringLiteral("result"), resultName(ExitCode::HexError));
            json.insert(QStringLiteral("exit_code"), int(ExitCode::HexError));
            json.insert(QStringLiteral("message"), problem);
            return ExitCode::HexError;
        }
    }
    m_output.line(QStringLiteral("%1 on %2 %3 at once")
                      .arg(m_options.command)
                      .arg(targets.size())
                      .arg(roleNames(boards)));
    // In place before the first worker starts and kept until run returns, so that stopAll is there
    // for the whole life of the workers' run.
    const SignalWatch stopSignals([this](int signal) { stopAll(signal); });
    for (const PresentDevice &target : targets) {
        // Held by pointer, so a worker stays at the same address when the vector grows; the
        // reference returned just below relies on that.
        m_workers.push_back(
            std::make_unique<BoardWorker>(target.port, target.path, m_options.command));
        BoardWorker &worker = *m_workers.back();
        worker.start(QCoreApplication::applicationFilePath(),
                     workerArguments(m_options, target.port, target.path),
                     m_firmware ? m_firmware->text() : QByteArray(),
                     [this](BoardWorker &changed) { boardChanged(changed); });
    }
    showLiveLines();

    QTimer deadlines;
    deadlines.setInterval(DeadlineCheckMs);
    QObject::connect(&deadlines, &QTimer::timeout, [this] { checkDeadlines(); });
    deadlines.start();
    QTimer redraw;
    redraw.setInterval(LiveRedrawMs);
    QObject::connect(&redraw, &QTimer::timeout, [this] { showLiveLines(); });
    if (m_output.showsLiveLines())
        redraw.start();
    // Every phase of every worker is bounded (checkDeadlines), so this wait is too.
    waitForEvents([this] { return allFinished(); }, 0);
    // Stopped before the last drawing, which shows the final states; the table is then printed
    // below lines that no longer change.
    redraw.stop();
    showLiveLines();
    m_output.endLiveLines();

    QList<BoardResult> results;
    QJsonArray array;
    ExitCode worst = ExitCode::Ok;
    for (const auto &worker : m_workers) {
        BoardResult result = worker->result();
        // After a signal, a board that did not end Ok is reported by the state it was left in. A
        // message that already contains this state is kept, since it may say more.
        if (m_signal != 0 && result.code != ExitCode::Ok) {
            const QString state = stoppedBoardState(result, m_options);
            if (!state.isEmpty() && !result.message.contains(state))
                result.message = state;
            m_output.line(QStringLiteral("port %1: %2").arg(orDash(result.port), result.message));
        }
        results << result;
        array.append(result.toJson());
        // Compares the enum's values, so the order of ExitCode decides which result counts as
        // worst.
        worst = std::max(worst, result.code);
    }
    // The signal outweighs the workers' codes: SIGINT, number 2, gives 130 even when every board
    // ended Ok.
    if (m_signal != 0)
        worst = ExitCode(SignalWatch::exitStatus(m_signal));
    // Boards of one kind drop the same bytes of the one file: each warning is said once.
    QStringList warnings;
    for (const BoardResult &result : results) {
        for (const QString &warning : result.warnings) {
            if (!warnings.contains(warning))
                warnings << warning;
        }
    }
    for (const QString &warning : warnings)
        m_output.warning(warning);
    printTable(results);
    json.insert(QStringLiteral("boards"), array);
    json.insert(QStringLiteral("result"), resultName(worst));
    json.insert(QStringLiteral("exit_code"), int(worst));
    return worst;
}

void AllRunner::checkDeadlines() {
    for (const auto &worker : m_workers) {
        if (worker->finished())
            continue;
        // An empty text means the worker is still within its time.
        const QString why = WorkerDeadline::overdue(*worker, m_options);
        if (why.isEmpty())
            continue;
        BoardResult reached = worker->result();
        worker->kill(why + QStringLiteral("; ") + stoppedBoardState(reached, m_options));
    }
}

void AllRunner::stopAll(int signal) {
    // Only the first signal counts; a repeated one neither restarts the grace period nor changes
    // the exit status.
    if (m_signal != 0)
        return;
    m_signal = signal;
    m_output.line(QStringLiteral("%1: stopping every worker").arg(SignalWatch::name(signal)));
    for (const auto &worker : m_workers)
        worker->stop();
    // run's wait goes on during the grace period, so workers can still finish and report by
    // themselves before kill is used.
    QTimer::singleShot(StopGraceMs, [this] {
        for (const auto &worker : m_workers)
            worker->kill(stoppedBoardState(worker->result(), m_options) +
                         QStringLiteral(" (the worker did not stop and was ended)"));
    });
}

// Handles a worker's report of a change. A finished worker's error lines are printed first, then
// its result, as a redrawn live line or as one log line. For a running worker without live lines,
// only a report with done and total both 0 is logged, the form BoardJob::reach uses to announce a
// phase. A progress report such as 0 of 4096 carries a total and is skipped, which keeps the log
// from filling with progress.
void AllRunner::boardChanged(BoardWorker &worker) {
    if (worker.finished()) {
        for (const QString &line : worker.errorLines())
            m_output.line(QStringLiteral("  %1: %2").arg(orDash(worker.port()), line));
        const BoardResult &result = worker.result();
        if (!m_output.showsLiveLines())
            m_output.line(QStringLiteral("%1 %2: %3 (%4)")
                              .arg(orDash(result.port), orDash(result.serial),
                                   resultName(result.code), result.message));
        showLiveLines();
        return;
    }
    // Without live lines, each phase a board reaches is one line: a log in order.
    if (!m_output.showsLiveLines() && worker.done() == 0 && worker.total() == 0 &&
        worker.phase() != BoardPhase::Done)
        m_output.line(QStringLiteral("%1: %2").arg(orDash(worker.port()), worker.phase()));
}

QString AllRunner::liveLine(const BoardWorker &worker) const {
    const BoardResult &result = worker.result();
    // Negative widths pad on the right, so the columns line up across boards; longer texts are not
    // cut.
    const QString head =
        QStringLiteral("%1 %2 ")
            .arg(orDash(worker.port()), -7)
            .arg(result.serial.isEmpty() ? QStringLiteral("-") : result.serial, -8);
    if (worker.finished()) {
        // A stopped board's state is said in full below the live lines.
        if (result.code >= ExitCode::Hangup)
            return head + resultText(result);
        QString text = head + resultName(result.code);
        if (!result.firmwareAfter.isEmpty())
            text += QStringLiteral(" %1 -> %2")
                        .arg(orDash(result.firmwareBefore), result.firmwareAfter);
        if (result.code != ExitCode::Ok)
            text += QStringLiteral(" at %1: %2").arg(result.phase, result.message);
        return text;
    }
    // The last argument counts redraw intervals: 2350 ms in the phase gives 2.35 seconds and step
    // 23, so it grows by about one with each redraw.
    return progressBarText(head + QStringLiteral("%1").arg(worker.phase(), -7), worker.done(),
                           worker.total(), double(worker.phaseElapsedMs()) / 1000.0,
                           terminalColumns(), int(worker.phaseElapsedMs() / LiveRedrawMs));
}

void AllRunner::showLiveLines() {
    // Makes the call harmless without live lines, so callers need not check first.
    if (!m_output.showsLiveLines())
        return;
    QStringList lines;
    for (const auto &worker : m_workers)
        lines << liveLine(*worker);
    m_output.setLiveLines(lines);
}

void AllRunner::printTable(const QList<BoardResult> &results) const {
    m_output.line(QString());
    m_output.line(QStringLiteral("%1 %2 %3 %4 %5")
                      .arg(QStringLiteral("PORT"), -10)
                      .arg(QStringLiteral("SERIAL"), -10)
                      .arg(QStringLiteral("BEFORE"), -7)
                      .arg(QStringLiteral("AFTER"), -7)
                      .arg(QStringLiteral("RESULT")));
    // Empty values print as a dash, so each row keeps its five columns.
    for (const BoardResult &result : results)
        m_output.line(QStringLiteral("%1 %2 %3 %4 %5")
                          .arg(orDash(result.port), -10)
                          .arg(orDash(result.serial), -10)
                          .arg(orDash(result.firmwareBefore), -7)
                          .arg(orDash(result.firmwareAfter), -7)
                          .arg(resultText(result)));
}
