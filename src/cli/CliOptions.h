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
    // station: the ports it watches (empty: every port).
    QStringList ports;
    QString serial;
    QString device;
    // Program milliseconds a device is given to appear after --enter or a reset.
    int timeoutMs = 10000;
    std::optional<uint16_t> vid;
    std::optional<uint16_t> pid;
    bool json = false;
    bool quiet = false;
    // station: the production log appended to, and the boards after which it ends (0: none).
    QString logFile;
    int count = 0;
    // flash and station: a board whose program region holds the file's image is left alone.
    bool skipCurrent = false;
    bool noProgress = false;
    // The modules' packet trace on stderr.
    bool verbose = false;
    // 0: the real USB devices; otherwise the number of virtual boards.
    int virtualBoards = 0;
    // The virtual bench's timing and faults, for tests and benchmarks (not in --help).
    int virtualReportMs = -1;
    int virtualEraseMs = -1;
    QStringList virtualFaults;
    // A virtual rack that plays a plan of boards coming and going, from a start shared by
    // every process of one run (QElapsedTimer's clock, ms), with the boards' flash kept in
    // a folder.
    QString virtualPlan;
    qint64 virtualEpochMs = -1;
    QString virtualState;

    bool isVirtual() const { return virtualBoards > 0 || !virtualPlan.isEmpty(); }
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
// The virtual bench's options a worker needs to see the same bench as its parent.
QStringList virtualBenchArguments(const CliOptions &options);
