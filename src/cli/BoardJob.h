#pragma once

#include "BoardIds.h"
#include "BoardPhase.h"
#include "BoardResult.h"
#include "CheckedFirmware.h"
#include "CliConsole.h"
#include "CliOptions.h"
#include "CliOutput.h"
#include "DeviceWatch.h"
#include "upgrade/FirmwareOperations.h"

#include <QString>
#include <functional>

// One command on one board: selection, the road through the bootloader and back (followed
// by the USB port), and the firmware operation itself. Each step that fails fills the result
// with its exit status and message and returns false. flash and verify take their file
// already checked.
class BoardJob {
  public:
    // A step reached (phase), or blocks done of its total within it (total 0: none counted).
    using PhaseListener = std::function<void(const QString &phase, uint32_t done, uint32_t total)>;

    BoardJob(const CliOptions &options, const BoardIds &ids, CliOutput &output, DeviceWatch &watch,
             const CheckedFirmware *firmware = nullptr);

    void setPhaseListener(PhaseListener listener) { m_phaseListener = std::move(listener); }
    // The result as far as the command got (the phase reached above all).
    const BoardResult &result() const { return m_result; }

    // Runs the command and returns its result.
    BoardResult run();

  private:
    void runSteps();

    // Selection (BoardSelection.cpp).
    bool selectBoard(PresentDevice &board);
    bool selectBootloader(PresentDevice &bootloader);
    bool selectOne(const QList<PresentDevice> &candidates, const QString &what,
                   PresentDevice &chosen);
    // One line per device; a board's with its serial number when withSerials.
    QString candidateList(const QList<PresentDevice> &candidates, bool withSerials = false);

    // The road (BoardRoad.cpp).
    bool identify(const PresentDevice &board, QString &firmware);
    bool enterBootloader(const PresentDevice &board, PresentDevice &bootloader);
    bool waitForRole(DeviceRole role, const QString &port, PresentDevice &found);
    bool resetAndReturn(const QString &port);
    bool open(const PresentDevice &present);

    // The firmware operations (BootCommands.cpp).
    bool runOnBootloader();
    // What the engine's progress tells the job: the phase reached and its blocks.
    PhaseListener tracked();
    bool importFile();
    bool flash();
    bool verify();
    bool read();
    bool info();

    // read: the destination for this board, checked before the board is touched.
    bool checkDestination(const QString &port);
    void reach(const QString &phase);
    void progress(uint32_t done, uint32_t total);
    bool fail(ExitCode code, const QString &message);
    // A firmware operation stopped: the bootloader left, or the console's last line says why.
    bool deviceFault();

    const CliOptions &m_options;
    const BoardIds &m_ids;
    const CheckedFirmware *m_firmware;
    PhaseListener m_phaseListener;
    CliOutput &m_output;
    DeviceWatch &m_watch;
    CliConsole m_console;
    FirmwareOperations m_operations;
    BoardResult m_result;
    QString m_destination;
};
