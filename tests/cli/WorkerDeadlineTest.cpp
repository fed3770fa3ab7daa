#include "cli/WorkerDeadline.h"
#include "cli/BoardPhase.h"

#include <gtest/gtest.h>

// Each phase of a worker is bounded by its own waits plus a margin; no phase is unbounded.
TEST(WorkerDeadline, EachPhaseIsBoundedByItsOwnWaits) {
    CliOptions options;
    options.timeoutMs = 2000;
    struct Case {
        QString phase;
        uint32_t total;
        qint64 silenceMs;
        qint64 phaseMs;
    };
    const qint64 margin = WorkerDeadline::MarginMs;
    const Case cases[] = {
        {BoardPhase::Select, 0, 5000 + 8000 + margin, 5000 + 8000 + margin},
        {BoardPhase::Enter, 0, 2000 + margin, 2000 + margin},
        {BoardPhase::Connect, 0, 2000 + margin, 2000 + margin},
        {BoardPhase::Erase, 0, 10000 + margin, 10000 + margin},
        {BoardPhase::Program, 495, 1000 + margin, 495 * 1000 + margin},
        {BoardPhase::Verify, 0, 1000 + margin, 1000 + margin},
        {BoardPhase::Return, 0, 2000 + 8000 + margin, 2000 + 8000 + margin},
        {BoardPhase::Done, 0, margin, margin},
        {QStringLiteral("unknown"), 0, margin, margin},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(WorkerDeadline::silenceBoundMs(c.phase, options), c.silenceMs)
            << c.phase.toStdString();
        EXPECT_EQ(WorkerDeadline::phaseBoundMs(c.phase, c.total, options), c.phaseMs)
            << c.phase.toStdString();
    }
}

// The steps a worker tells besides the engine's phases are held to the bounds of the phase
// they stand for, whoever runs the worker: the handshake to the board's selection, the
// read-back compare before the erase to a verify of as many blocks.
TEST(WorkerDeadline, TheHandshakeAndTheCompareAreBoundedAsThePhasesTheyStandFor) {
    CliOptions options;
    options.timeoutMs = 2000;
    struct Case {
        QString phase;
        uint32_t total;
        qint64 phaseElapsedMs;
        qint64 silentMs;
        bool overdue;
    };
    const Case cases[] = {
        {QStringLiteral("handshake"), 0, 12000, 12000, false},
        {QStringLiteral("handshake"), 0, 17000, 17000, true},
        {QString(), 0, 12000, 12000, false},
        {BoardPhase::Compare, 495, 60000, 500, false},
        {BoardPhase::Compare, 495, 60000, 5000, true},
        {BoardPhase::Compare, 495, 500000, 500, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WorkerDeadline::overdue(c.phase, c.total, c.phaseElapsedMs, c.silentMs, options)
                      .isEmpty(),
                  !c.overdue)
            << c.phase.toStdString() << " " << c.phaseElapsedMs << " " << c.silentMs;
    EXPECT_EQ(WorkerDeadline::boundedAs(QStringLiteral("handshake")), BoardPhase::Select);
    EXPECT_EQ(WorkerDeadline::boundedAs(BoardPhase::Compare), BoardPhase::Verify);
    EXPECT_EQ(WorkerDeadline::boundedAs(BoardPhase::Erase), BoardPhase::Erase);
}
