/*
 * Narrows the present devices by the selection, then prints one table row and adds one JSON entry
 * for each device left. Boards are checked out one at a time, put through the handshake for their
 * serial number and firmware, and checked in again; bootloaders get a permission test and are not
 * opened. A problem with one device goes into its row and does not end the listing. The final exit
 * code goes both into the JSON object and back to the caller.
 */
#include "ListCommand.h"

#include "link/HidPermission.h"

#include <QJsonArray>

namespace {
// Pads to four lower-case hex digits: 0x5a becomes "005a".
QString hex4(uint16_t id) { return QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0')); }

// A value that is not known is null in the JSON, where the table shows "-".
QJsonValue textOrNull(const QString &text) {
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}
} // namespace

ExitCode runList(const BoardIds &ids, const CliOptions &options, CliOutput &output,
                 DeviceWatch &watch, QJsonObject &json) {
    ExitCode code = ExitCode::Ok;
    QJsonArray devices;
    QList<PresentDevice> present;
    for (const PresentDevice &device : watch.devices()) {
        if (!options.port.isEmpty() && device.port != options.port)
            continue;
        if (!options.device.isEmpty() && device.path != options.device)
            continue;
        // A bootloader gives no serial number here, so a serial selection drops it at once. Boards
        // stay in until their handshake has told the serial.
        if (!options.serial.isEmpty() && device.role != DeviceRole::Board)
            continue;
        // The chosen devices are copied out, so the loop below does not walk the watch's own list
        // while it checks boards out and talks to them.
        present << device;
    }
    int listed = 0;
    if (!ids.configured)
        output.warning(QStringLiteral("the board's USB IDs are not known (no \"Rudu VeDo PID\" in "
                                      "%1, no --vid/--pid): only bootloaders are listed")
                           .arg(ids.iniFile));
    output.line(QStringLiteral("%1 %2 %3 %4 %5 %6")
                    .arg(QStringLiteral("ROLE"), -10)
                    .arg(QStringLiteral("VID:PID"), -9)
                    .arg(QStringLiteral("PORT"), -10)
                    .arg(QStringLiteral("SERIAL"), -10)
                    .arg(QStringLiteral("FIRMWARE"), -8)
                    .arg(QStringLiteral("DEVICE")));
    for (const PresentDevice &device : present) {
        const bool board = device.role == DeviceRole::Board;
        QString serial, firmware, problem;
        if (board) {
            QString reason;
            bool permissionDenied = false;
            if (!watch.checkOut(device, reason, permissionDenied)) {
                problem = reason;
                if (permissionDenied)
                    code = ExitCode::Permission;
            } else {
                // The watch keeps only the last handshake, so serial and firmware are taken before
                // the next board's turn. They are taken from an incomplete handshake too; the row
                // then also carries the problem.
                const bool complete = watch.handshake(device.device);
                watch.checkIn(device.device);
                serial = watch.lastHandshake().serial();
                firmware = watch.lastHandshake().firmware();
                if (!complete)
                    problem = QStringLiteral("no answer to the connection handshake");
            }
            // A board that could not be opened has an empty serial here, so it does not match a
            // serial selection and is left out.
            if (!options.serial.isEmpty() && serial != options.serial)
                continue;
        } else if (!device.path.startsWith(QLatin1String("virtual:")) &&
                   lacksHidPermission(device.path, 0)) {
            problem = hidPermissionMessage(device.path, device.vendorId, device.productId);
            code = ExitCode::Permission;
        }
        const QString ids = hex4(device.vendorId) + QLatin1Char(':') + hex4(device.productId);
        const QString role = board ? QStringLiteral("board") : QStringLiteral("bootloader");
        const auto orDash = [](const QString &text) {
            return text.isEmpty() ? QStringLiteral("-") : text;
        };
        output.line(QStringLiteral("%1 %2 %3 %4 %5 %6")
                        .arg(role, -10)
                        .arg(ids, -9)
                        .arg(orDash(device.port), -10)
                        .arg(orDash(serial), -10)
                        .arg(orDash(firmware), -8)
                        .arg(device.path));
        if (!problem.isEmpty())
            output.line(QStringLiteral("    ") + problem);

        QJsonObject entry;
        entry.insert(QStringLiteral("role"), role);
        entry.insert(QStringLiteral("vid_pid"), ids);
        entry.insert(QStringLiteral("device"), device.path);
        entry.insert(QStringLiteral("port"), textOrNull(device.port));
        entry.insert(QStringLiteral("serial"), textOrNull(serial));
        entry.insert(QStringLiteral("firmware"), textOrNull(firmware));
        entry.insert(QStringLiteral("error"), textOrNull(problem));
        devices.append(entry);
        ++listed;
    }
    // Rows are counted rather than the entries of present, because the serial selection can still
    // drop boards inside the loop. NoDevice replaces a code set earlier.
    if (listed == 0) {
        output.line(options.hasSelection()
                        ? QStringLiteral("No board or bootloader matches the selection.")
                        : QStringLiteral("No board or bootloader found."));
        code = ExitCode::NoDevice;
    }
    json.insert(QStringLiteral("command"), QStringLiteral("list"));
    json.insert(QStringLiteral("devices"), devices);
    json.insert(QStringLiteral("result"), resultName(code));
    json.insert(QStringLiteral("exit_code"), int(code));
    return code;
}
