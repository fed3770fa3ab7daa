#pragma once

#include <QList>
#include <QString>
#include <optional>

// A technician's hour on the virtual rack, as a schedule: at a time (program milliseconds
// from the rack's start) a board with a serial number is plugged into a port, or the board
// on a port is pulled out. Read from text, one step a line:
//
//   # comment
//   0     plug 1-2.1 VB000301
//   2500  pull 1-2.1
//
// Steps may come in any order; they are kept sorted by time (steps of the same time keep
// the order of the text).
struct VirtualPlanStep {
    enum class Kind { Plug, Pull };
    int atMs = 0;
    Kind kind = Kind::Plug;
    QString port;
    // The board's serial number (plug only).
    QString serial;
};

struct VirtualPlan {
    QList<VirtualPlanStep> steps;

    // The plan of the text, or none with the line and its fault in error.
    static std::optional<VirtualPlan> parse(const QString &text, QString &error);
    static std::optional<VirtualPlan> load(const QString &fileName, QString &error);
};
