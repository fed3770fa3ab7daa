#pragma once

#include <QString>

// The program's exit status; scripts and the --all runner read it. The numbers are part of
// the documented interface (man page, --help, README).
enum class ExitCode : int {
    Ok = 0,
    VerifyMismatch = 1,
    Usage = 2,
    NoDevice = 3,
    Permission = 4,
    HexError = 5,
    DeviceFault = 6,
    // Stopped by SIGHUP, SIGINT or SIGTERM: 128 + the signal's number.
    Hangup = 129,
    Interrupted = 130,
    Terminated = 143,
};

// The "result" word of a JSON result object.
QString resultName(ExitCode code);
// The exit status a result word stands for; DeviceFault for an unknown word.
ExitCode exitCodeOf(const QString &result);
