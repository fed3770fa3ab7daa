#pragma once

#include "ExitCode.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

// The outcome of one command on one board: what --json prints and the --all table shows.
// Empty strings are unknown and appear as null.
struct BoardResult {
    QString command;
    QString port;
    QString serial;
    QString firmwareBefore;
    QString firmwareAfter;
    ExitCode code = ExitCode::Ok;
    QString message;
    // The last step the command reached (BoardPhase), so a log tells a board that failed to
    // program from one that failed to come back after a good verify.
    QString phase;
    // What the board's run warned about (bytes of the file its bootloader's regions drop).
    QStringList warnings;

    QJsonObject toJson() const;
    static BoardResult fromJson(const QJsonObject &object);
};
