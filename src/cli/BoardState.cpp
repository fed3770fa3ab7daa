/*
 * Turns the last phase of a stopped command into one sentence about the state of the board and the
 * command to run next. The phases are tested one after the other, and a phase without a branch of
 * its own ends in the last return, which calls the firmware untouched; a new phase that writes to
 * the board therefore needs a branch above it.
 */
#include "BoardState.h"

#include "BoardPhase.h"

#include <QFileInfo>

namespace {
QString portOption(const BoardResult &result) {
    return result.port.isEmpty() ? QString() : QStringLiteral(" --port %1").arg(result.port);
}
} // namespace

QString stoppedBoardState(const BoardResult &result, const CliOptions &options) {
    const QString &phase = result.phase;
    const QString during = QStringLiteral("stopped during %1: ").arg(phase);
    // portOption brings its own leading space: port 1-2 gives "reset --port 1-2", an unknown port
    // plain "reset".
    const QString reset =
        QStringLiteral("run `lumarek-flash reset%1` to start its firmware").arg(portOption(result));
    if (phase == BoardPhase::Done)
        return {};
    if (phase.isEmpty() || phase == BoardPhase::Select)
        return during + QStringLiteral("nothing was sent to the board");
    if (phase == BoardPhase::Enter)
        return during + QStringLiteral("the board may be in its bootloader; ") + reset;
    // Starting the firmware is not offered here, as the old image is already gone or partly
    // overwritten; flashing again is the way on.
    if (phase == BoardPhase::Erase || phase == BoardPhase::Program)
        return during +
               QStringLiteral("the board is in its bootloader with an incomplete image; run "
                              "`lumarek-flash flash %1%2` to finish")
                   .arg(options.file.isEmpty() ? QStringLiteral("FILE")
                                               : QFileInfo(options.file).fileName(),
                        portOption(result));
    if (phase == BoardPhase::Reset || phase == BoardPhase::Return)
        return during + QStringLiteral("the board was restarting into its firmware; see "
                                       "`lumarek-flash list`");
    // connect, info, verify, read: the bootloader was only asked, nothing was written.
    if (options.command == QLatin1String("flash") && phase == BoardPhase::Verify)
        return during +
               QStringLiteral("the board is in its bootloader, programmed but not "
                              "verified; ") +
               reset;
    return during + QStringLiteral("the board is in its bootloader, its firmware untouched; ") +
           reset;
}
