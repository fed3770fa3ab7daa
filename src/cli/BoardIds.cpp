/*
 * Takes the board's USB IDs from the INI file's Setup section, then lets the command line replace
 * them. The INI texts are converted only when the product ID is not "0000", so without a board
 * entry a bad vendor ID is no error.
 */
#include "BoardIds.h"

#include "link/HIDInterface.h"
#include "settings/AppPaths.h"
#include "settings/IniFile.h"

std::optional<BoardIds> boardIds(const CliOptions &options, QString &error) {
    BoardIds ids;
    ids.iniFile = AppPaths::iniFile();
    const IniFile ini(ids.iniFile);
    const QString setup = QStringLiteral("Setup");
    const QString vidText =
        ini.ReadString(setup, QStringLiteral("Vendor ID"), QStringLiteral("0000"));
    const QString pidText =
        ini.ReadString(setup, QStringLiteral("Rudu VeDo PID"), QStringLiteral("0000"));
    // A PID of "0000" means no board entry, as in the main program.
    if (pidText != QLatin1String("0000")) {
        try {
            ids.vendorId = uint16_t(StrToInt(vidText));
            ids.productId = uint16_t(StrToInt(pidText));
            ids.configured = true;
        } catch (const ConversionError &conversion) {
            error = QStringLiteral("%1: %2").arg(ids.iniFile, QString::fromUtf8(conversion.what()));
            return std::nullopt;
        }
    }
    if (options.vid)
        ids.vendorId = *options.vid;
    // A product ID given here is enough to count as configured; a vendor ID alone is not.
    if (options.pid) {
        ids.productId = *options.pid;
        ids.configured = true;
    }
    return ids;
}
