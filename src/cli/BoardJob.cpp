/*
 * Carries out one command on one board and gathers the outcome in m_result. run calls runSteps,
 * which selects the device, brings it into the bootloader if asked, does the work there and takes
 * the board back to its firmware where that is due. A step that returns false keeps the steps that
 * depend on it from running; fail records the reason, while reach and progress tell the listener
 * how far the job has come.
 */
#include "BoardJob.h"

#include "ReadDestination.h"
#include "link/SerialProcesses.h"

BoardJob::BoardJob(const CliOptions &options, const BoardIds &ids, CliOutput &output,
                   DeviceWatch &watch, const CheckedFirmware *firmware)
    : m_options(options), m_ids(ids), m_firmware(firmware), m_output(output), m_watch(watch),
      m_console(output) {
    m_result.command = options.command;
    m_result.phase = BoardPhase::Select;
}

void BoardJob::reach(const QString &phase) {
    m_result.phase = phase;
    if (m_phaseListener)
        m_phaseListener(phase, 0, 0);
}

void BoardJob::progress(uint32_t done, uint32_t total) {
    if (m_phaseListener)
        m_phaseListener(m_result.phase, done, total);
}

bool BoardJob::checkDestination(const QString &port) {
    if (m_options.command != QLatin1String("read"))
        return true;
    m_destination = ReadDestination::expand(m_options.file, port, m_result.serial);
    const QString problem = ReadDestination::problem(m_destination, m_options.force);
    return problem.isEmpty() || fail(ExitCode::HexError, problem);
}

// Returns false so that a step can record its error and fail in one expression, as
// checkDestination does.
bool BoardJob::fail(ExitCode code, const QString &message) {
    m_result.code = code;
    m_result.message = message;
    return false;
}

BoardResult BoardJob::run() {
    runSteps();
    // After a failure the phase is left as it was, which shows where the job stopped.
    if (m_result.code == ExitCode::Ok)
        reach(BoardPhase::Done);
    return m_result;
}

void BoardJob::runSteps() {
    const QString &command = m_options.command;
    // Checked before a device is selected, so a missing file leaves the board untouched.
    if ((command == QLatin1String("flash") || command == QLatin1String("verify")) && !m_firmware) {
        fail(ExitCode::HexError, QStringLiteral("no checked HEX file was given"));
        return;
    }

    if (command == QLatin1String("enter")) {
        PresentDevice board, bootloader;
        // The chain stops at the first step that fails, so the message is set only after all three
        // have succeeded.
        if (selectBoard(board) && identify(board, m_result.firmwareBefore) &&
            enterBootloader(board, bootloader))
            m_result.message = QStringLiteral("Bootloader on port %1").arg(board.port);
        return;
    }

    PresentDevice bootloader;
    if (command == QLatin1String("reset")) {
        if (selectBootloader(bootloader) && open(bootloader) && resetAndReturn(bootloader.port))
            m_result.message =
                m_result.firmwareAfter.isEmpty()
                    ? QStringLiteral("Reset")
                    : QStringLiteral("Board back with firmware %1").arg(m_result.firmwareAfter);
        return;
    }

    if (m_options.enter) {
        PresentDevice board;
        // A destination named after the serial number waits for the handshake to know it.
        const bool namedBySerial = m_options.file.contains(QLatin1String("{serial}"));
        if (!selectBoard(board) || (!namedBySerial && !checkDestination(board.port)))
            return;
        m_output.event(QStringLiteral("handshake"));
        if (!identify(board, m_result.firmwareBefore))
            return;
        m_output.event(QStringLiteral("board"),
                       {{QStringLiteral("serial"), m_result.serial},
                        {QStringLiteral("firmware"), m_result.firmwareBefore}});
        m_output.line(QStringLiteral("Port %1: board %2, firmware %3")
                          .arg(board.port, m_result.serial, m_result.firmwareBefore));
        if ((namedBySerial && !checkDestination(board.port)) || !enterBootloader(board, bootloader))
            return;
    } else if (!selectBootloader(bootloader) || !checkDestination(bootloader.port)) {
        return;
    }
    if (!open(bootloader))
        return;

    const bool done = runOnBootloader();
    // --no-reset is honoured with --enter too: the board stays in its bootloader.
    const bool resets = command == QLatin1String("flash") ? !m_options.noReset : m_options.enter;
    // flash ends with a reset unless --no-reset was given; the other commands that get here reset
    // only when --enter brought the board in. Without a reset, or with BootLoaderHID off, the job
    // ends here and the way back is not tried.
    if (!resets || !linkState().BootLoaderHID) {
        m_watch.checkIn(bootloader.device);
        if (done && m_options.noReset && !bootloader.port.isEmpty())
            m_output.line(QStringLiteral("Port %1: left in its bootloader (--no-reset); "
                                         "`lumarek-flash reset --port %1` starts its firmware")
                              .arg(bootloader.port));
        return;
    }
    // The command's own failure is the one reported; the way back is still taken.
    const BoardResult outcome = m_result;
    // resetAndReturn works on the same m_result, so a failed command's outcome has to be put back
    // afterwards. If the reset succeeds, the whole outcome returns with only the new firmwareAfter
    // added. If both fail, the command's code, message and phase replace those of the reset. If
    // only the reset fails, neither branch runs and its own failure stands.
    if (resetAndReturn(bootloader.port) && !done) {
        const QString firmwareAfter = m_result.firmwareAfter;
        m_result = outcome;
        m_result.firmwareAfter = firmwareAfter;
    } else if (!done) {
        m_result.code = outcome.code;
        m_result.message = outcome.message;
        m_result.phase = outcome.phase;
    }
}
