#pragma once

#include "BoardIds.h"
#include "BoardResult.h"
#include "CliConsole.h"
#include "CliOptions.h"
#include "CliOutput.h"
#include "DeviceWatch.h"
#include "upgrade/FirmwareOperations.h"

#include <QString>

// One command on one board: selection, the road through the bootloader and back (followed
// by the USB port), and the firmware operation itself. Each step that fails fills the result
// with its exit status and message and returns false.
class BoardJob {
  public:
    BoardJob(const CliOptions &options, const BoardIds &ids, CliOutput &output, DeviceWatch &watch);

    // Runs the command and returns its result.
    BoardResult run();

  private:
    // Selection (BoardSelection.cpp).
    bool selectBoard(PresentDevice &board);
    bool selectBootloader(PresentDevice &bootloader);
    bool selectOne(const QList<PresentDevice> &candidates, const QString &what,
                   PresentDevice &chosen);
    QString candidateList(const QList<PresentDevice> &candidates) const;

    // The road (BoardRoad.cpp).
    bool identify(const PresentDevice &board, QString &firmware);
    bool enterBootloader(const PresentDevice &board, PresentDevice &bootloader);
    bool waitForRole(DeviceRole role, const QString &port, PresentDevice &found);
    bool resetAndReturn(const QString &port);
    bool open(const PresentDevice &present);

    // The firmware operations (BootCommands.cpp).
    bool runOnBootloader();
    bool importFile();
    void printSummary();
    bool flash();
    bool verify();
    bool read();
    bool info();

    bool fail(ExitCode code, const QString &message);
    // A firmware operation stopped: the bootloader left, or the console's last line says why.
    bool deviceFault();

    const CliOptions &m_options;
    const BoardIds &m_ids;
    CliOutput &m_output;
    DeviceWatch &m_watch;
    CliConsole m_console;
    FirmwareOperations m_operations;
    BoardResult m_result;
};
