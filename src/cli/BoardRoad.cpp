// The road of one board through its bootloader and back, followed by its USB port: the
// handshake, cmdFWUpdate, the bootloader on the same port, the reset, the board on the same
// port again.

#include "BoardJob.h"

#include "link/BoardCommands.h"
#include "link/SerialProcesses.h"

// After true the device is checked out, and the caller has to hand it back with checkIn. After
// false the result is already filled, so callers just pass the false on; a permission problem gets
// its own exit status, other reasons count as a device fault.
bool BoardJob::open(const PresentDevice &present) {
    QString reason;
    bool permissionDenied = false;
    if (m_watch.checkOut(present, reason, permissionDenied))
        return true;
    return fail(permissionDenied ? ExitCode::Permission : ExitCode::DeviceFault, reason);
}

bool BoardJob::identify(const PresentDevice &board, QString &firmware) {
    if (!open(board))
        return false;
    const bool complete = m_watch.handshake(board.device);
    const BoardHandshake &handshake = m_watch.lastHandshake();
    // The device is handed back before the outcome is judged, so both the good and the failing
    // path release it. Serial and firmware are copied even from an incomplete handshake, which
    // leaves in the result whatever was read before it broke off.
    m_watch.checkIn(board.device);
    m_result.serial = handshake.serial();
    firmware = handshake.firmware();
    if (complete)
        return true;
    // Presence on the bus is checked first, because a board that was unplugged would otherwise be
    // reported as one that does not answer.
    if (!m_watch.isPresent(board.device))
        return fail(ExitCode::DeviceFault,
                    QStringLiteral("the board on port %1 left the bus during the handshake")
                        .arg(board.port));
    return fail(ExitCode::DeviceFault,
                QStringLiteral("no answer to the connection handshake from %1 (%2)")
                    .arg(board.path, handshake.identified()
                                         ? QStringLiteral("identified, but the handshake did not "
                                                          "complete")
                                         : QStringLiteral("unable to connect to device")));
}

bool BoardJob::waitForRole(DeviceRole role, const QString &port, PresentDevice &found) {
    const bool appeared = m_watch.waitFor(
        [this, role, &port] { return m_watch.onPort(role, port) != nullptr; }, m_options.timeoutMs);
    if (!appeared)
        return false;
    // The wait tells only whether the device appeared, so the entry is looked up again and copied.
    // Anything put between the wait and this line that lets the device list change could make the
    // pointer null.
    found = *m_watch.onPort(role, port);
    return true;
}

bool BoardJob::enterBootloader(const PresentDevice &board, PresentDevice &bootloader) {
    // The port is the one thing that ties the bootloader to the board it came from, so a board
    // without one is refused before anything is sent to it.
    if (board.port.isEmpty())
        return fail(ExitCode::NoDevice,
                    QStringLiteral("the USB port of %1 is unknown, so it cannot be followed "
                                   "through its bootloader")
                        .arg(board.path));
    if (!open(board))
        return false;
    // Reached after the board is open but before the command goes out: from this phase on,
    // stoppedBoardState has to assume that the board may already be in its bootloader.
    reach(BoardPhase::Enter);
    m_output.line(QStringLiteral("Port %1: sending the board into its bootloader").arg(board.port));
    const bool sent = sendBoardCommand(board.device, cmdFWUpdate, {0x00});
    m_watch.checkIn(board.device);
    if (!sent)
        return fail(ExitCode::DeviceFault,
                    QStringLiteral("the firmware-update command could not be written to %1")
                        .arg(board.path));
    // The timeout is kept in milliseconds; dividing by 1000.0 keeps the fraction in the message,
    // so 2500 reads as 2.5 s.
    if (!waitForRole(DeviceRole::Bootloader, board.port, bootloader))
        return fail(ExitCode::DeviceFault,
                    QStringLiteral("no bootloader appeared on port %1 within %2 s")
                        .arg(board.port)
                        .arg(m_options.timeoutMs / 1000.0));
    m_output.line(QStringLiteral("Port %1: bootloader at %2").arg(board.port, bootloader.path));
    return true;
}

bool BoardJob::resetAndReturn(const QString &port) {
    // The pointer is kept in a local because the link state can lose it once the bootloader leaves
    // the bus, while the check-in below still needs it.
    HidDevice *const bootloader = linkState().BootLoaderHID;
    reach(BoardPhase::Reset);
    m_operations.reset();
    if (port.isEmpty()) {
        // Nothing to follow: it is enough that the bootloader has gone.
        const bool left = m_watch.waitFor(
            [this, bootloader] { return !m_watch.isPresent(bootloader); }, m_options.timeoutMs);
        m_watch.checkIn(bootloader);
        if (!left)
            return fail(ExitCode::DeviceFault,
                        QStringLiteral("the bootloader did not leave within %1 s of the reset")
                            .arg(m_options.timeoutMs / 1000.0));
        return true;
    }
    m_watch.checkIn(bootloader);
    reach(BoardPhase::Return);
    PresentDevice board;
    if (!m_ids.configured)
        return fail(ExitCode::DeviceFault,
                    QStringLiteral("the board's USB IDs are not known, so its return cannot be "
                                   "seen: set them in %1 or give --vid and --pid")
                        .arg(m_ids.iniFile));
    if (!waitForRole(DeviceRole::Board, port, board))
        return fail(ExitCode::DeviceFault,
                    QStringLiteral("the board did not come back on port %1 within %2 s")
                        .arg(port)
                        .arg(m_options.timeoutMs / 1000.0));
    // identify overwrites m_result.serial, so the earlier serial number has to be saved before the
    // call. It is empty when no handshake came before the reset, for example when the command
    // began at a bootloader; then there is nothing to compare and whichever board is back on the
    // port is accepted.
    const QString serialBefore = m_result.serial;
    QString firmware;
    if (!identify(board, firmware))
        return false;
    m_result.firmwareAfter = firmware;
    if (!serialBefore.isEmpty() && m_result.serial != serialBefore)
        return fail(ExitCode::DeviceFault,
                    QStringLiteral("the board back on port %1 has serial number %2, not %3")
                        .arg(port, m_result.serial, serialBefore));
    m_output.line(QStringLiteral("Port %1: board %2 back with firmware %3")
                      .arg(port, m_result.serial, firmware));
    return true;
}
