/*
 * Builds up one board's progress from its worker's events and works out the times from it.
 * applyEvent() appends a step with its start time whenever the phase changes; the time methods
 * only read that list together with arrivedMs and finishedMs.
 */
#include "StationBoard.h"

void StationBoard::applyEvent(const QJsonObject &event, qint64 nowMs) {
    const QString kind = event.value(QStringLiteral("event")).toString();
    if (kind == QLatin1String("board")) {
        serial = event.value(QStringLiteral("serial")).toString();
        firmwareBefore = event.value(QStringLiteral("firmware")).toString();
    } else if (kind == QLatin1String("image")) {
        imageSha256 = event.value(QStringLiteral("sha256")).toString();
    } else if (kind == QLatin1String("current")) {
        current = true;
    } else if (kind == QLatin1String("handshake") || kind == QLatin1String("phase")) {
        const QString name =
            kind == QLatin1String("phase") ? event.value(QStringLiteral("phase")).toString() : kind;
        // Repeated events of the same phase only update the counters. "done" opens no step, so the
        // last real step runs on until finishedMs.
        if (name != phase && name != QLatin1String("done")) {
            phase = name;
            phaseSinceMs = nowMs;
            done = total = 0;
            steps.append({phase, nowMs});
        }
        // An event without these fields sets both counters to 0, as a missing value reads as 0.
        done = uint32_t(event.value(QStringLiteral("done")).toInteger());
        total = uint32_t(event.value(QStringLiteral("total")).toInteger());
    }
}

QJsonObject StationBoard::phaseSeconds() const {
    QJsonObject seconds;
    const auto add = [&seconds](const QString &name, qint64 fromMs, qint64 toMs) {
        // A phase that ran twice (verify after the skip-current read-back) adds up.
        seconds.insert(name, seconds.value(name).toDouble() + double(toMs - fromMs) / 1000.0);
    };
    // With arrival at 1000, handshake at 1400, enter at 2000 and the end at 5000, this gives wait
    // 0.4, handshake 0.6 and enter 3.0 seconds. Without any step the whole time counts as wait.
    // finishedMs must be set before the call.
    add(QStringLiteral("wait"), arrivedMs, steps.isEmpty() ? finishedMs : steps.first().second);
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const qint64 end = i + 1 < steps.size() ? steps[i + 1].second : finishedMs;
        add(steps[i].first == QLatin1String("request") ? QStringLiteral("connect") : steps[i].first,
            steps[i].second, end);
    }
    return seconds;
}

// Gives the first time a step began, even if it ran again later. -1 marks a missing step, since 0
// is a possible clock value.
qint64 StationBoard::stepAt(const QString &name) const {
    for (const auto &[step, at] : steps) {
        if (step == name)
            return at;
    }
    return -1;
}

qint64 StationBoard::startMs() const {
    const qint64 request = stepAt(QStringLiteral("connect"));
    return request < 0 ? -1 : request - arrivedMs;
}

// Both steps must have been seen: handshake at 1400 and connect at 2600 give 1200, and either one
// missing gives -1.
qint64 StationBoard::handshakeAndBootloaderMs() const {
    const qint64 handshake = stepAt(QStringLiteral("handshake"));
    const qint64 request = stepAt(QStringLiteral("connect"));
    return handshake < 0 || request < 0 ? -1 : request - handshake;
}

QString outcomeName(BoardOutcome outcome) {
    switch (outcome) {
    case BoardOutcome::Ok:
        return QStringLiteral("ok");
    case BoardOutcome::AlreadyCurrent:
        return QStringLiteral("already-current");
    case BoardOutcome::Failed:
        return QStringLiteral("failed");
    case BoardOutcome::Stopped:
        return QStringLiteral("stopped");
    }
    return {};
}
