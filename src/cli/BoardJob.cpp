#include "BoardJob.h"

#include "link/SerialProcesses.h"

#include <QFile>

BoardJob::BoardJob(const CliOptions &options, const BoardIds &ids, CliOutput &output,
                   DeviceWatch &watch)
    : m_options(options), m_ids(ids), m_output(output), m_watch(watch), m_console(output) {
    m_result.command = options.command;
}

bool BoardJob::fail(ExitCode code, const QString &message) {
    m_result.code = code;
    m_result.message = message;
    return false;
}

BoardResult BoardJob::run() {
    const QString &command = m_options.command;
    // A file that cannot be read stops the command before any device is touched.
    if (command == QLatin1String("flash") || command == QLatin1String("verify")) {
        QFile file(m_options.file);
        if (!file.open(QIODevice::ReadOnly)) {
            fail(ExitCode::HexError,
                 QStringLiteral("cannot open %1: %2").arg(m_options.file, file.errorString()));
            return m_result;
        }
    }

    if (command == QLatin1String("enter")) {
        PresentDevice board, bootloader;
        if (selectBoard(board) && identify(board, m_result.firmwareBefore) &&
            enterBootloader(board, bootloader))
            m_result.message = QStringLiteral("Bootloader on port %1").arg(board.port);
        return m_result;
    }

    PresentDevice bootloader;
    if (command == QLatin1String("reset")) {
        if (selectBootloader(bootloader) && open(bootloader) && resetAndReturn(bootloader.port))
            m_result.message =
                m_result.firmwareAfter.isEmpty()
                    ? QStringLiteral("Reset")
                    : QStringLiteral("Board back with firmware %1").arg(m_result.firmwareAfter);
        return m_result;
    }

    if (m_options.enter) {
        PresentDevice board;
        if (!selectBoard(board))
            return m_result;
        m_output.step(QStringLiteral("handshake"));
        if (!identify(board, m_result.firmwareBefore))
            return m_result;
        m_output.step(QStringLiteral("board %1 %2").arg(m_result.serial, m_result.firmwareBefore));
        m_output.line(QStringLiteral("Port %1: board %2, firmware %3")
                          .arg(board.port, m_result.serial, m_result.firmwareBefore));
        if (!enterBootloader(board, bootloader))
            return m_result;
    } else if (!selectBootloader(bootloader)) {
        return m_result;
    }
    if (!open(bootloader))
        return m_result;

    const bool done = runOnBootloader();
    const bool resets =
        m_options.enter || (command == QLatin1String("flash") && !m_options.noReset);
    if (!resets || !linkState().BootLoaderHID) {
        m_watch.checkIn(bootloader.device);
        return m_result;
    }
    // The command's own failure is the one reported; the way back is still taken.
    const BoardResult outcome = m_result;
    m_output.step(QStringLiteral("return"));
    if (resetAndReturn(bootloader.port) && !done) {
        const QString firmwareAfter = m_result.firmwareAfter;
        m_result = outcome;
        m_result.firmwareAfter = firmwareAfter;
    } else if (!done) {
        m_result.code = outcome.code;
        m_result.message = outcome.message;
    }
    return m_result;
}
