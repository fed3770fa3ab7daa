/*
 * Maps exit statuses to the result words of the JSON output and back, through one table that both
 * directions search from the top.
 */
#include "ExitCode.h"

#include <array>
#include <utility>

namespace {
// The three stop statuses share one word, so the way back is not exact: Terminated (143) gives
// "interrupted", which exitCodeOf() turns into Interrupted (130), the first of them in the table.
const std::array<std::pair<ExitCode, const char *>, 10> ResultNames = {{
    {ExitCode::Ok, "ok"},
    {ExitCode::VerifyMismatch, "verify-mismatch"},
    {ExitCode::Usage, "usage"},
    {ExitCode::NoDevice, "no-device"},
    {ExitCode::Permission, "permission"},
    {ExitCode::HexError, "hex-error"},
    {ExitCode::DeviceFault, "device-fault"},
    {ExitCode::Interrupted, "interrupted"},
    {ExitCode::Terminated, "interrupted"},
    {ExitCode::Hangup, "interrupted"},
}};
} // namespace

QString resultName(ExitCode code) {
    for (const auto &[value, name] : ResultNames) {
        if (value == code)
            return QString::fromLatin1(name);
    }
    return QStringLiteral("device-fault");
}

ExitCode exitCodeOf(const QString &result) {
    for (const auto &[value, name] : ResultNames) {
        if (result == QLatin1String(name))
            return value;
    }
    return ExitCode::DeviceFault;
}
