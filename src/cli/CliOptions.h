#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

// What the command line asked for, checked: a command with its file, the device selection
// and the output style. Parsed with QCommandLineParser.
struct CliOptions {
    QString command;
    QString file;
    bool enter = false;
    bool noVerify = false;
    bool noReset = false;
    // read: an existing destination file may be replaced.
    bool force = false;
    bool all = false;
    QString port;
    QString serial;
    QString device;
    // Program milliseconds a device is given to appear after --enter or a reset.
    int timeoutMs = 10000;
    std::optional<uint16_t> vid;
    std::optional<uint16_t> pid;
    bool json = false;
    bool quiet = false;
    bool noProgress = false;
    // The modules' packet trace on stderr.
    bool verbose = false;
    // 0: the real USB devices; otherwise the number of virtual boards.
    int virtualBoards = 0;
    // The virtual bench's timing and faults, for tests and benchmarks (not in --help).
    int virtualReportMs = -1;
    int virtualEraseMs = -1;
    QStringList virtualFaults;
    // A worker of --all: its HEX file comes checked on stdin, its progress goes to stdout as
    // JSON lines before its result (not in --help).
    bool worker = false;

    // Bootloader commands that --enter can start from a running board.
    bool needsBootloader() const;
    bool hasSelection() const { return !port.isEmpty() || !serial.isEmpty() || !device.isEmpty(); }
};

// The outcome of parsing: options to run, or text to print and the exit status to end with
// (--help and --version on stdout with 0; a usage error on stderr with 2).
struct ParsedCommandLine {
    std::optional<CliOptions> options;
    QString text;
    bool isError = false;
    // A usage error when --json was asked for: the error, without the hint, for a JSON object.
    bool json = false;
    QString command;
    QString message;
};

ParsedCommandLine parseCommandLine(const QStringList &arguments);

// The arguments that make a worker of --all run the same command on one port (or device).
QStringList workerArguments(const CliOptions &options, const QString &port, const QString &device);
