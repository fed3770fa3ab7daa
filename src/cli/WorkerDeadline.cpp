/*
 * Judges from a phase name and elapsed times whether a worker has overrun. Each phase has a
 * silence bound and a total bound, and overdue() tests both, returning the text to end the worker
 * with.
 */
#include "WorkerDeadline.h"

#include "BoardPhase.h"
#include "link/BoardHandshake.h"
#include "upgrade/FirmwareOperations.h"

namespace {
// The controller's start-up scan and the handshake that reads a board's identity.
constexpr qint64 StartScanMs = 5000;
// Four attempts of 2000 ms make 8000 ms.
constexpr qint64 HandshakeMs = qint64(BoardHandshake::AttemptMs) * BoardHandshake::Attempts;
constexpr qint64 ResponseMs = FirmwareOperations::PICResponseTimeoutMs;
} // namespace

// Expects a name already passed through boundedAs(); one it does not list gets the margin alone.
// Selection comes to 5000 + 8000 + 3000 = 16000 ms.
qint64 WorkerDeadline::silenceBoundMs(const QString &phase, const CliOptions &options) {
    const qint64 deviceMs = options.timeoutMs;
    if (phase.isEmpty() || phase == BoardPhase::Select)
        return StartScanMs + HandshakeMs + MarginMs;
    if (phase == BoardPhase::Enter)
        return deviceMs + MarginMs;
    if (phase == BoardPhase::Erase)
        return FirmwareOperations::EraseReplyTimeoutMs + MarginMs;
    if (phase == BoardPhase::Program || phase == BoardPhase::Verify || phase == BoardPhase::Read)
        return ResponseMs + MarginMs;
    if (phase == BoardPhase::Connect || phase == BoardPhase::Info)
        return 2 * ResponseMs + MarginMs;
    if (phase == BoardPhase::Reset || phase == BoardPhase::Return)
        return deviceMs + HandshakeMs + MarginMs;
    return MarginMs;
}

qint64 WorkerDeadline::phaseBoundMs(const QString &phase, uint32_t total,
                                    const CliOptions &options) {
    const bool blocks =
        phase == BoardPhase::Program || phase == BoardPhase::Verify || phase == BoardPhase::Read;
    // Each block may use its full response time: 100 blocks allow 100 * ResponseMs + 3000 ms.
    // While the total is still 0, the silence bound serves instead.
    if (blocks && total > 0)
        return qint64(total) * ResponseMs + MarginMs;
    return silenceBoundMs(phase, options);
}

QString WorkerDeadline::boundedAs(const QString &phase) {
    if (phase.isEmpty() || phase == QLatin1String("handshake"))
        return BoardPhase::Select;
    if (phase == BoardPhase::Compare)
        return BoardPhase::Verify;
    return phase;
}

QString WorkerDeadline::overdue(const BoardWorker &worker, const CliOptions &options) {
    return overdue(worker.phase(), worker.total(), worker.phaseElapsedMs(), worker.silentMs(),
                   options);
}

QString WorkerDeadline::overdue(const QString &reached, uint32_t total, qint64 phaseElapsedMs,
                                qint64 silentMs, const CliOptions &options) {
    // The message names the phase as the worker told it, while the bounds come from the mapped
    // name, so a compare is timed as a verify but reported as a compare.
    const QString phase = reached.isEmpty() ? BoardPhase::Select : reached;
    const QString bounded = boundedAs(reached);
    const qint64 silence = silenceBoundMs(bounded, options);
    // Silence is tested first, so it is the reason given when both bounds are passed. Reaching a
    // bound exactly is still in time.
    if (silentMs > silence)
        return QStringLiteral("timed out: no word from the worker for %1 s during %2; it was "
                              "ended")
            .arg(double(silence) / 1000.0, 0, 'f', 1)
            .arg(phase);
    const qint64 bound = phaseBoundMs(bounded, total, options);
    // Outside the block phases this bound equals the silence bound, so a worker that keeps
    // reporting is still ended when its phase lasts too long.
    if (phaseElapsedMs > bound)
        return QStringLiteral("timed out: %1 took longer than %2 s; the worker was ended")
            .arg(phase)
            .arg(double(bound) / 1000.0, 0, 'f', 1);
    return {};
}
