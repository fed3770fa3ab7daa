#pragma once

#include "BoardResult.h"
#include "BoardWorker.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <memory>
#include <utility>

class HidDevice;

// Where a station's port stands. A board is flashed once per arrival: a port whose board
// has finished waits until that board has left before the next arrival counts.
enum class PortState { Waiting, Flashing, Finished };

// How one board's pass ended, as the station counts it.
enum class BoardOutcome { Ok, AlreadyCurrent, Failed, Stopped };

// One port of the station with the board on it, in progress or finished. The worker (this
// program's flash on that port) tells the steps of its pass as JSON event lines; each step's
// time in the station's clock gives the seconds per phase.
struct StationBoard {
    QString port;
    PortState state = PortState::Waiting;

    std::unique_ptr<BoardWorker> worker;
    qint64 arrivedMs = 0;
    qint64 finishedMs = 0;
    // Each step with its time: handshake, enter, connect, compare, erase, program, verify,
    // reset, return.
    QList<std::pair<QString, qint64>> steps;
    QString phase;
    // When the step began (station clock, ms).
    qint64 phaseSinceMs = 0;
    uint32_t done = 0;
    uint32_t total = 0;
    QString serial;
    QString firmwareBefore;
    QString imageSha256;
    bool current = false;

    BoardResult result;
    BoardOutcome outcome = BoardOutcome::Ok;
    // The board that finished here, whose leaving makes the port ready again; none when the
    // port was empty at the end (an ok board not seen back yet is adopted when it appears).
    HidDevice *resultDevice = nullptr;
    bool adoptReturn = false;

    // Applies one event of the worker.
    void applyEvent(const QJsonObject &event, qint64 nowMs);
    // Seconds of each phase seen, in order: wait (arrival to the worker's first step), then
    // each step until the next one, the last until the end.
    QJsonObject phaseSeconds() const;
    // Milliseconds from the arrival to the first bootloader request, and the part of them
    // in the board's handshake and bootloader start; -1 when not reached.
    qint64 startMs() const;
    qint64 handshakeAndBootloaderMs() const;
    qint64 stepAt(const QString &name) const;
};

QString outcomeName(BoardOutcome outcome);
