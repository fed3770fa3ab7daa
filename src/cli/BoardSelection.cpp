// Which board or bootloader a command works on: --port, --device or --serial, else the only
// one present.

#include "BoardJob.h"

namespace {
QString roleName(DeviceRole role) {
    return role == DeviceRole::Board ? QStringLiteral("board") : QStringLiteral("bootloader");
}
} // namespace

// With withSerials this is more than formatting: each board in the list is opened and put through
// a handshake, one after the other, so no candidate may still be checked out when it is called.
QString BoardJob::candidateList(const QList<PresentDevice> &candidates, bool withSerials) {
    QStringList lines;
    for (const PresentDevice &present : candidates) {
        QString serial;
        if (withSerials && present.role == DeviceRole::Board) {
            // The handshake only reads the board's identity.
            QString reason;
            bool permissionDenied = false;
            // A board that cannot be opened still gets its line, with "?" for the serial number;
            // the reason is dropped, since the caller is already reporting another failure.
            if (m_watch.checkOut(present, reason, permissionDenied)) {
                m_watch.handshake(present.device);
                m_watch.checkIn(present.device);
                serial = m_watch.lastHandshake().serial();
            }
            // The space belongs to the serial text, so that a line without serial has no gap:
            // "board 1234 on port 1-2" against "bootloader on port 1-2".
            serial = QStringLiteral(" ") + (serial.isEmpty() ? QStringLiteral("?") : serial);
        }
        lines << QStringLiteral("  %1%2 on port %3 (%4)")
                     .arg(roleName(present.role), serial,
                          present.port.isEmpty() ? QStringLiteral("?") : present.port,
                          present.path);
    }
    return lines.join(QLatin1Char('\n'));
}

// Port and device must both match when both are given, and an empty option lets every candidate
// pass. Exactly one match is a choice; with several the command fails and lists them instead of
// picking one, because the wrong board could be erased.
bool BoardJob::selectOne(const QList<PresentDevice> &candidates, const QString &what,
                         PresentDevice &chosen) {
    QList<PresentDevice> matching;
    for (const PresentDevice &present : candidates) {
        if (!m_options.port.isEmpty() && present.port != m_options.port)
            continue;
        if (!m_options.device.isEmpty() && present.path != m_options.device)
            continue;
        matching << present;
    }
    if (matching.size() == 1) {
        chosen = matching.front();
        return true;
    }
    if (matching.isEmpty()) {
        QString message = QStringLiteral("no %1 found").arg(what);
        if (!m_options.port.isEmpty())
            message += QStringLiteral(" on port %1").arg(m_options.port);
        if (!m_options.device.isEmpty())
            message += QStringLiteral(" at %1").arg(m_options.device);
        // Lists the unfiltered candidates, so a mistyped port shows what is there. No serial
        // numbers are asked for, which spares the boards a handshake.
        if (!candidates.isEmpty())
            message += QStringLiteral("; present:\n") + candidateList(candidates);
        return fail(ExitCode::NoDevice, message);
    }
    // There are at least two matches here, so front() is valid. Its role stands for the whole
    // list, as both callers pass devices of a single role; serial numbers are read and --serial is
    // offered for boards alone.
    const bool boards = matching.front().role == DeviceRole::Board;
    return fail(ExitCode::NoDevice,
                QStringLiteral("%1 %2s found; choose one with %3, or give --all for every one:\n%4")
                    .arg(matching.size())
                    .arg(what,
                         boards ? QStringLiteral("--port, --serial or --device")
                                : QStringLiteral("--port or --device"),
                         candidateList(matching, boards)));
}

bool BoardJob::selectBoard(PresentDevice &board) {
    if (!m_ids.configured)
        return fail(ExitCode::NoDevice,
                    QStringLiteral("the board's USB IDs are not known: set \"Rudu VeDo PID\" in "
                                   "%1 or give --vid and --pid")
                        .arg(m_ids.iniFile));
    QList<PresentDevice> boards = m_watch.devices(DeviceRole::Board);
    if (m_options.serial.isEmpty()) {
        if (!selectOne(boards, QStringLiteral("board"), board))
            return false;
    } else {
        // Only the handshake tells a board's serial number.
        QList<PresentDevice> withSerial;
        for (const PresentDevice &present : boards) {
            // Port and device are tested before identify, so boards ruled out by them are not
            // opened at all.
            if (!m_options.port.isEmpty() && present.port != m_options.port)
                continue;
            if (!m_options.device.isEmpty() && present.path != m_options.device)
                continue;
            QString firmware;
            // A board that fails its handshake is skipped, not fatal: the one wanted may be
            // further down the list.
            if (identify(present, firmware) && m_result.serial == m_options.serial)
                withSerial << present;
        }
        // identify has left the last board's serial number in m_result, and for a skipped board
        // also an exit status and a message. Starting again with command and phase alone keeps
        // those out of this command's outcome. It also means that the serial is empty once a board
        // has been selected, until identify runs on it again.
        BoardResult fresh;
        fresh.command = m_result.command;
        fresh.phase = m_result.phase;
        m_result = fresh;
        if (withSerial.isEmpty())
            return fail(
                ExitCode::NoDevice,
                QStringLiteral("no board with serial number %1 found").arg(m_options.serial));
        // Two boards with the same serial number end here as an ambiguous choice, which --port or
        // --device can settle.
        if (!selectOne(withSerial, QStringLiteral("board"), board))
            return false;
    }
    m_result.port = board.port;
    return true;
}

bool BoardJob::selectBootloader(PresentDevice &bootloader) {
    const QList<PresentDevice> bootloaders = m_watch.devices(DeviceRole::Bootloader);
    // The hint about --enter would be pointless for reset, since a running board needs no reset
    // out of a bootloader; that command goes on to selectOne and its plain "no bootloader found".
    if (bootloaders.isEmpty() && !m_watch.devices(DeviceRole::Board).isEmpty() &&
        m_options.command != QLatin1String("reset"))
        return fail(ExitCode::NoDevice,
                    QStringLiteral("no bootloader found, but a running board is present: add "
                                   "--enter to send it into its bootloader first:\n%1")
                        .arg(candidateList(m_watch.devices(DeviceRole::Board))));
    if (!selectOne(bootloaders, QStringLiteral("bootloader"), bootloader))
        return false;
    m_result.port = bootloader.port;
    return true;
}
