#include "StationBoard.h"

void StationBoard::applyStep(const QString &line, qint64 nowMs) {
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return;
    const QString &kind = words.first();
    if (kind == QLatin1String("blocks") && words.size() == 3) {
        done = words[1].toUInt();
        total = words[2].toUInt();
    } else if (kind == QLatin1String("board") && words.size() == 3) {
        serial = words[1];
        firmwareBefore = words[2];
    } else if (kind == QLatin1String("image") && words.size() == 2) {
        imageSha256 = words[1];
    } else if (kind == QLatin1String("current")) {
        current = true;
    } else if (kind == QLatin1String("phase") && words.size() == 2) {
        phase = words[1];
        done = total = 0;
        steps.append({phase, nowMs});
    } else if (kind == QLatin1String("handshake") || kind == QLatin1String("bootloader") ||
               kind == QLatin1String("request") || kind == QLatin1String("return")) {
        phase = kind;
        done = total = 0;
        steps.append({kind, nowMs});
    }
}

QJsonObject StationBoard::phaseSeconds() const {
    QJsonObject seconds;
    const auto add = [&seconds](const QString &name, qint64 fromMs, qint64 toMs) {
        // A phase that ran twice (verify after the skip-current read-back) adds up.
        seconds.insert(name, seconds.value(name).toDouble() + double(toMs - fromMs) / 1000.0);
    };
    add(QStringLiteral("wait"), arrivedMs, steps.isEmpty() ? finishedMs : steps.first().second);
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const qint64 end = i + 1 < steps.size() ? steps[i + 1].second : finishedMs;
        add(steps[i].first == QLatin1String("request") ? QStringLiteral("connect") : steps[i].first,
            steps[i].second, end);
    }
    return seconds;
}

qint64 StationBoard::stepAt(const QString &name) const {
    for (const auto &[step, at] : steps) {
        if (step == name)
            return at;
    }
    return -1;
}

qint64 StationBoard::startMs() const {
    const qint64 request = stepAt(QStringLiteral("request"));
    return request < 0 ? -1 : request - arrivedMs;
}

qint64 StationBoard::handshakeAndBootloaderMs() const {
    const qint64 handshake = stepAt(QStringLiteral("handshake"));
    const qint64 request = stepAt(QStringLiteral("request"));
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
