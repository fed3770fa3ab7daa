#pragma once

#include "BoardWorker.h"
#include "CliOptions.h"

#include <QString>

// How long a worker (of --all or of the station) may take over its current phase, and how long it
// may stay silent within it, built from the bounds of that phase's own waits (the device's
// time-out, the erase, the response time-out per block) with room for a busy machine. Every phase
// is bounded, so the whole run is.
struct WorkerDeadline {
    // Program milliseconds.
    static constexpr int MarginMs = 3000;

    static qint64 phaseBoundMs(const QString &phase, uint32_t total, const CliOptions &options);
    static qint64 silenceBoundMs(const QString &phase, const CliOptions &options);

    // The phase whose bounds hold for a step a worker tells: the handshake (or nothing told
    // yet) is bounded as the board's selection, the read-back compare as a verify.
    static QString boundedAs(const QString &phase);

    // Why the worker must be ended now; empty while it is within its bounds.
    static QString overdue(const BoardWorker &worker, const CliOptions &options);
    // The same for a worker in phase (empty: not begun) with total blocks, phaseElapsedMs
    // into it and silent for silentMs.
    static QString overdue(const QString &phase, uint32_t total, qint64 phaseElapsedMs,
                           qint64 silentMs, const CliOptions &options);
};
