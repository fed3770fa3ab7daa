/*
 * Turns the argument list into checked CliOptions, and turns options back into arguments for
 * worker processes. parseCommandLine() declares the options, copies them into the result and then
 * tests which of them go together; the first broken rule ends it with a usage error, so code that
 * receives options need not repeat those tests. workerArguments() and virtualBenchArguments() go
 * the other way, and what they write has to pass the same parser in the worker. A new option that
 * matters to a single board therefore has to be added on both sides.
 */
#include "CliOptions.h"

#include "ReadDestination.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

namespace {

// Both the check of the command word and the search in usageErrorIn() use this list, so a command
// missing here is refused as unknown.
const QStringList Commands = {QStringLiteral("list"),  QStringLiteral("info"),
                              QStringLiteral("flash"), QStringLiteral("verify"),
                              QStringLiteral("read"),  QStringLiteral("reset"),
                              QStringLiteral("enter"), QStringLiteral("station")};
// These commands take exactly one file argument; the others take none.
const QStringList FileCommands = {QStringLiteral("flash"), QStringLiteral("verify"),
                                  QStringLiteral("read"), QStringLiteral("station")};
// The commands that accept --enter. Station is left out because it implies it and refuses the
// option, so the rules below name station separately.
const QStringList EnterCommands = {QStringLiteral("info"), QStringLiteral("flash"),
                                   QStringLiteral("verify"), QStringLiteral("read")};

// Printed by --help above the list of options. The statuses listed here have to be kept in step
// with ExitCode and the signal statuses by hand.
const char *const Description =
    R"(Flashes, verifies and reads the firmware of Riva VuRa Ruvuzor charging boards
through their USB HID bootloader.

Commands:
  list                   every board and bootloader present
  info                   the bootloader's device information
  flash FILE.hex         erase, program, verify and reset
  verify FILE.hex        read back and compare with the file
  read OUT.hex           read the program region into a new Intel HEX file
                         (- for stdout; with --all, {port} or {serial} in the name)
  reset                  restart the bootloader into the board's firmware
  enter                  send a running board into its bootloader
  station FILE.hex       a flashing station: flashes each board as it is plugged in,
                         on every port at once, until Ctrl-C (or --count boards)

Exit status:
  0  success
  1  verify mismatch
  2  usage error
  3  no device, or an ambiguous selection
  4  permission denied
  5  HEX file error
  6  device fault or time-out (no reply, device left, did not come back in time)
  129, 130, 143  stopped by SIGHUP, SIGINT or SIGTERM (each board's state is said)
  With --all and station: 0 when every board succeeded, otherwise the highest status
  among them.)";

// A USB ID as lsusb shows it: hexadecimal, with or without 0x.
std::optional<uint16_t> parseUsbId(QString text) {
    // The prefix is cut in either case, so "0x1A2B", "0X1A2B" and "1a2b" all give 6699.
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        text = text.mid(2);
    bool ok = false;
    const uint value = text.toUInt(&ok, 16);
    // The number is read as 32 bits and then held to 16: "FFFF" passes, while "10000" is 65536 and
    // is refused instead of being cut to 0.
    if (!ok || text.isEmpty() || value > 0xFFFF)
        return std::nullopt;
    return uint16_t(value);
}

// --json is seen in the arguments even when they do not parse.
ParsedCommandLine usageErrorIn(const QStringList &arguments, const QString &message) {
    ParsedCommandLine parsed;
    parsed.isError = true;
    // The parser's own answer is of no use here, since the error may be that the arguments did not
    // parse; a plain search for the word is enough to choose the form of the answer.
    parsed.json = arguments.contains(QStringLiteral("--json"));
    parsed.message = message;
    // The program's name at index 0 is skipped. If no word is a command, the field stays empty and
    // runLumarekFlash() writes null for it.
    for (const QString &argument : arguments.mid(1)) {
        if (Commands.contains(argument)) {
            parsed.command = argument;
            break;
        }
    }
    parsed.text = QStringLiteral("lumarek-flash: %1\nTry 'lumarek-flash --help'.").arg(message);
    return parsed;
}

} // namespace

bool CliOptions::needsBootloader() const { return EnterCommands.contains(command); }

// Gives one of three answers: options for a command to run, a text that is no error (help or
// version), or a usage error. Only the first sets parsed.options, which is what the caller tests.
ParsedCommandLine parseCommandLine(const QStringList &arguments) {
    const auto usageError = [&arguments](const QString &message) {
        return usageErrorIn(arguments, message);
    };
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(Description));
    // In this mode -json means --json and not four one-letter options, so short flags cannot be
    // joined: -qv is looked up as one option named qv.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Positional arguments declared here only feed the help text; their number and order are
    // checked by hand further down.
    parser.addPositionalArgument(
        QStringLiteral("command"),
        QStringLiteral("list, info, flash, verify, read, reset, enter, station"));
    parser.addPositionalArgument(QStringLiteral("file"),
                                 QStringLiteral("the HEX file of flash, verify, read and station"),
                                 QStringLiteral("[FILE.hex]"));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help."));
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("Shows the program's version."));
    const QCommandLineOption enter(
        QStringLiteral("enter"),
        QStringLiteral("Starts from the running board: sends it into its bootloader, runs the "
                       "command, resets it and waits for it to come back (info, flash, verify, "
                       "read)."));
    const QCommandLineOption noVerify(QStringLiteral("no-verify"),
                                      QStringLiteral("flash: no read-back after programming."));
    const QCommandLineOption noReset(
        QStringLiteral("no-reset"),
        QStringLiteral("flash: leaves the board in its bootloader (with --enter "
                       "too)."));
    const QCommandLineOption force(QStringLiteral("force"),
                                   QStringLiteral("read: overwrites an existing OUT.hex."));
    const QCommandLineOption port(
        QStringLiteral("port"),
        QStringLiteral("The USB port (as sysfs names it, e.g. 1-2.3; or the phys of a device "
                       "without a USB parent). station: a port it watches, repeatable."),
        QStringLiteral("PATH"));
    const QCommandLineOption serial(QStringLiteral("serial"),
                                    QStringLiteral("A board's serial number (running boards)."),
                                    QStringLiteral("S"));
    const QCommandLineOption device(QStringLiteral("device"),
                                    QStringLiteral("The device node, e.g. /dev/hidraw3."),
                                    QStringLiteral("/dev/hidrawN"));
    const QCommandLineOption all(
        QStringLiteral("all"),
        QStringLiteral("Every board present, concurrently, one worker process per board, "
                       "each within a deadline."));
    // The default is a string like a typed value, so it passes through the same conversion and
    // range check below.
    const QCommandLineOption timeout(
        QStringLiteral("timeout"),
        QStringLiteral("Seconds a device is given to appear after --enter or a reset, "
                       "0.001 to 3600 (default 10)."),
        QStringLiteral("SECONDS"), QStringLiteral("10"));
    const QCommandLineOption vid(QStringLiteral("vid"),
                                 QStringLiteral("The board's vendor ID in hex (overrides the "
                                                "INI file's)."),
                                 QStringLiteral("V"));
    const QCommandLineOption pid(QStringLiteral("pid"),
                                 QStringLiteral("The board's product ID in hex (overrides the "
                                                "INI file's)."),
                                 QStringLiteral("P"));
    const QCommandLineOption json(
        QStringLiteral("json"),
        QStringLiteral("One machine-readable result object on stdout, usage "
                       "errors included."));
    const QCommandLineOption quiet({QStringLiteral("q"), QStringLiteral("quiet")},
                                   QStringLiteral("Only errors."));
    const QCommandLineOption log(
        QStringLiteral("log"),
        QStringLiteral("station: appends one JSON line per finished board to this file."),
        QStringLiteral("FILE.jsonl"));
    const QCommandLineOption count(QStringLiteral("count"),
                                   QStringLiteral("station: ends after N boards."),
                                   QStringLiteral("N"));
    const QCommandLineOption skipCurrent(
        QStringLiteral("skip-current"),
        QStringLiteral("flash, station: a board whose program region already holds the file's "
                       "image (read back first, nothing erased) is left alone."));
    const QCommandLineOption verbose({QStringLiteral("v"), QStringLiteral("verbose")},
                                     QStringLiteral("The packet trace of every module on "
                                                    "stderr."));
    const QCommandLineOption noProgress(QStringLiteral("no-progress"),
                                        QStringLiteral("No progress bars and no live lines."));
    const QCommandLineOption virtualBoard(QStringLiteral("virtual-board"),
                                          QStringLiteral("Runs against one virtual board."));
    const QCommandLineOption virtualBoards(
        QStringLiteral("virtual-boards"),
        QStringLiteral("Runs against N virtual boards on ports 1-2.1 … 1-2.N."),
        QStringLiteral("N"));
    QCommandLineOption virtualReportMs(QStringLiteral("virtual-report-ms"),
                                       QStringLiteral("Virtual bench: ms per report."),
                                       QStringLiteral("MS"));
    QCommandLineOption virtualEraseMs(QStringLiteral("virtual-erase-ms"),
                                      QStringLiteral("Virtual bench: ms per erase."),
                                      QStringLiteral("MS"));
    QCommandLineOption virtualFault(QStringLiteral("virtual-fault"),
                                    QStringLiteral("Virtual bench: a fault, PORT:KIND[:N]."),
                                    QStringLiteral("FAULT"));
    QCommandLineOption virtualPlan(QStringLiteral("virtual-plan"),
                                   QStringLiteral("Virtual bench: boards plugged and pulled "
                                                  "as the plan says."),
                                   QStringLiteral("FILE"));
    QCommandLineOption virtualEpoch(QStringLiteral("virtual-epoch"),
                                    QStringLiteral("Virtual bench: the plan's start."),
                                    QStringLiteral("MS"));
    QCommandLineOption virtualState(QStringLiteral("virtual-state"),
                                    QStringLiteral("Virtual bench: the boards' flash by serial."),
                                    QStringLiteral("DIR"));
    QCommandLineOption worker(QStringLiteral("worker"),
                              QStringLiteral("A worker of --all (its file on stdin)."));
    // addOptions() takes copies, so the flags have to be set before it. These options are not
    // const for the same reason: setFlags() changes them.
    for (QCommandLineOption *hidden : {&virtualReportMs, &virtualEraseMs, &virtualFault, &worker,
                                       &virtualPlan, &virtualEpoch, &virtualState})
        hidden->setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOptions(
        {help,         version,     enter,        noVerify,      noReset,         force,
         port,         serial,      device,       all,           timeout,         vid,
         pid,          json,        quiet,        verbose,       noProgress,      log,
         count,        skipCurrent, virtualBoard, virtualBoards, virtualReportMs, virtualEraseMs,
         virtualFault, virtualPlan, virtualEpoch, virtualState,  worker});

    // parse() returns false on a bad argument where process() would print and end the program;
    // that lets the error take the JSON form too.
    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    // Help and version are answered before the command is looked at, so they work without one.
    // Help wins if both are given.
    if (parser.isSet(help)) {
        ParsedCommandLine parsed;
        parsed.text = parser.helpText();
        return parsed;
    }
    if (parser.isSet(version)) {
        ParsedCommandLine parsed;
        parsed.text = QStringLiteral("lumarek-flash %1").arg(QStringLiteral(LUMAREK_VERSION));
        return parsed;
    }

    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return usageError(QStringLiteral("no command given"));
    CliOptions options;
    options.command = positional.first();
    if (!Commands.contains(options.command))
        return usageError(QStringLiteral("unknown command '%1'").arg(options.command));
    const bool takesFile = FileCommands.contains(options.command);
    if (takesFile && positional.size() < 2)
        return usageError(QStringLiteral("%1 needs a HEX file").arg(options.command));
    // The command itself counts: "flash a.hex b.hex" has 3 arguments where 2 are allowed, and
    // "list x" has 2 where 1 is. The message names the last one.
    if (positional.size() > (takesFile ? 2 : 1))
        return usageError(QStringLiteral("unexpected argument '%1'").arg(positional.last()));
    // Only read takes "-" as standard output; for the other commands it becomes an ordinary path.
    // The absolute form keeps the name independent of the folder a worker is started in, since
    // workerArguments() passes it on.
    if (takesFile)
        options.file = positional.at(1) == ReadDestination::StandardOutput &&
                               options.command == QLatin1String("read")
                           ? ReadDestination::StandardOutput
                           : QFileInfo(positional.at(1)).absoluteFilePath();

    options.enter = parser.isSet(enter);
    options.noVerify = parser.isSet(noVerify);
    options.noReset = parser.isSet(noReset);
    options.force = parser.isSet(force);
    options.all = parser.isSet(all);
    // value() gives the last one if an option is repeated, and an empty string if it is missing,
    // so an empty field here means not given.
    options.port = parser.value(port);
    options.serial = parser.value(serial);
    options.device = parser.value(device);
    options.json = parser.isSet(json);
    options.quiet = parser.isSet(quiet);
    options.verbose = parser.isSet(verbose);
    options.noProgress = parser.isSet(noProgress);
    options.virtualFaults = parser.values(virtualFault);
    options.worker = parser.isSet(worker);
    // A worker's stdout is read by its parent, so JSON and quiet are forced here;
    // workerArguments() therefore does not pass either of them.
    if (options.worker) {
        options.json = true;
        options.quiet = true;
    }
    options.logFile = parser.value(log);
    options.skipCurrent = parser.isSet(skipCurrent);
    if (parser.isSet(virtualPlan))
        options.virtualPlan = QFileInfo(parser.value(virtualPlan)).absoluteFilePath();
    options.virtualState = parser.value(virtualState);
    const bool station = options.command == QLatin1String("station");
    if (station) {
        // Station can watch several ports, so all values go to the list and the single-port field
        // is emptied.
        options.ports = parser.values(port);
        options.port.clear();
        // A station always starts from running boards.
        options.enter = true;
        // options.enter has just been set to true, so the test has to ask the parser whether the
        // user typed --enter.
        if (parser.isSet(enter) || options.all || !options.serial.isEmpty() ||
            !options.device.isEmpty())
            return usageError(QStringLiteral("station takes no --enter (it is implied), --all, "
                                             "--serial or --device"));
        if (parser.isSet(noVerify) || parser.isSet(noReset))
            return usageError(QStringLiteral("station always verifies and resets"));
    } else if (parser.isSet(log) || parser.isSet(count)) {
        return usageError(QStringLiteral("--log and --count go with station"));
    }
    if (options.skipCurrent && !station && options.command != QLatin1String("flash"))
        return usageError(QStringLiteral("--skip-current goes with flash and station"));
    if (parser.isSet(count)) {
        bool countOk = false;
        // toInt() gives 0 for text that is no number; countOk tells that case from a typed number,
        // and a typed 0 is refused by the second test.
        options.count = parser.value(count).toInt(&countOk);
        if (!countOk || options.count < 1)
            return usageError(QStringLiteral("--count wants a number of boards from 1"));
    }
    if (parser.isSet(virtualEpoch)) {
        bool epochOk = false;
        options.virtualEpochMs = parser.value(virtualEpoch).toLongLong(&epochOk);
        // Negative values are kept for "not given", which runLumarekFlash() uses to decide whether
        // it is the first process of the run.
        if (!epochOk || options.virtualEpochMs < 0)
            return usageError(QStringLiteral("--virtual-epoch wants milliseconds"));
    }

    // The enter and reset commands fall under this rule as well: "enter --enter" is refused,
    // because enter is not in EnterCommands.
    if (options.enter && !options.needsBootloader() && !station)
        return usageError(QStringLiteral("--enter goes with info, flash, verify and read"));
    if ((options.noVerify || options.noReset) && options.command != QLatin1String("flash"))
        return usageError(QStringLiteral("--no-verify and --no-reset go with flash"));
    if (options.force && options.command != QLatin1String("read"))
        return usageError(QStringLiteral("--force goes with read"));
    if (options.command == QLatin1String("read")) {
        const bool toStdout = options.file == ReadDestination::StandardOutput;
        // The image itself goes to stdout here, so a JSON object or the output of several boards
        // would be mixed into it.
        if (toStdout && (options.all || options.json))
            return usageError(QStringLiteral("read - writes the image to stdout: not with --all "
                                             "or --json"));
        // With one fixed name, every board's worker would be given the same file to write.
        if (options.all && !ReadDestination::namesEachBoard(options.file))
            return usageError(QStringLiteral("read --all writes one file per board: put {port} "
                                             "or {serial} in OUT.hex"));
        // The serial number has to be read from the running board before it changes over, which
        // happens only with --enter. The rule also holds without --all.
        if (options.file.contains(QLatin1String("{serial}")) && !parser.isSet(enter))
            return usageError(QStringLiteral("{serial} needs --enter: a bootloader has no serial "
                                             "number"));
    }
    if (options.all && options.hasSelection())
        return usageError(QStringLiteral("--all takes no --port, --serial or --device"));
    if (options.all && options.command == QLatin1String("list"))
        return usageError(QStringLiteral("list shows every device already; --all is not needed"));
    // A serial number can be matched only where running boards are looked at: with --enter, or for
    // the commands enter and list. Since station has already refused --serial, it cannot reach the
    // test with one.
    const bool runningBoard = options.enter || options.command == QLatin1String("enter") ||
                              options.command == QLatin1String("list");
    if (!options.serial.isEmpty() && !runningBoard)
        return usageError(QStringLiteral("--serial finds a running board: use it with --enter "
                                         "(a bootloader has no serial number)"));

    bool ok = false;
    // A bound that rounds to 0 ms would be no bound at all.
    const double seconds = parser.value(timeout).toDouble(&ok);
    // The range is written as a negated "inside" test so that NaN, for which both comparisons are
    // false, is refused too. It comes before qRound(), which then sees at most 3600000 and cannot
    // overflow. The last test catches 0.0004, which is above 0 but rounds to 0 ms.
    if (!ok || !(seconds > 0 && seconds <= 3600) || qRound(seconds * 1000) < 1)
        return usageError(QStringLiteral("--timeout wants seconds from 0.001 to 3600"));
    options.timeoutMs = qRound(seconds * 1000);

    if (parser.isSet(vid)) {
        // The parse result is stored as it is: an empty optional after a given --vid means bad
        // text, while without the option the field stays empty and no error is raised.
        options.vid = parseUsbId(parser.value(vid));
        if (!options.vid)
            return usageError(QStringLiteral("--vid wants a hexadecimal USB vendor ID"));
    }
    if (parser.isSet(pid)) {
        options.pid = parseUsbId(parser.value(pid));
        if (!options.pid)
            return usageError(QStringLiteral("--pid wants a hexadecimal USB product ID"));
    }

    // If both forms are given, the one with a number wins. The single form is just a count of 1,
    // so the rest of the program knows only the count.
    if (parser.isSet(virtualBoards)) {
        options.virtualBoards = parser.value(virtualBoards).toInt(&ok);
        if (!ok || options.virtualBoards < 1 || options.virtualBoards > 16)
            return usageError(QStringLiteral("--virtual-boards wants a number from 1 to 16"));
    } else if (parser.isSet(virtualBoard)) {
        options.virtualBoards = 1;
    }
    // Minus one stands for "not given" and is tested as a negative value in runLumarekFlash() and
    // virtualBenchArguments(), so a typed 0 still counts as a setting.
    const auto milliseconds = [&parser](const QCommandLineOption &option) {
        return parser.isSet(option) ? parser.value(option).toInt() : -1;
    };
    options.virtualReportMs = milliseconds(virtualReportMs);
    options.virtualEraseMs = milliseconds(virtualEraseMs);

    ParsedCommandLine parsed;
    parsed.options = options;
    return parsed;
}

// Builds the arguments for one board's worker, without the program's name. --all is left out on
// purpose, as a worker handles a single board and the parser refuses --all beside a selection. The
// port is preferred, and the device node is used only if the port is empty.
QStringList workerArguments(const CliOptions &options, const QString &port, const QString &device) {
    QStringList arguments = {options.command};
    if (!options.file.isEmpty())
        arguments << options.file;
    if (!port.isEmpty())
        arguments << QStringLiteral("--port") << port;
    else
        arguments << QStringLiteral("--device") << device;
    arguments << QStringLiteral("--worker");
    // Three decimals hold every whole millisecond: 1234 becomes "1.234", which the worker's parser
    // multiplies and rounds back to 1234.
    arguments << QStringLiteral("--timeout") << QString::number(options.timeoutMs / 1000.0, 'f', 3);
    // Flags are passed only when set. Each has to suit the command, because the worker's parser
    // applies the same rules about which options go together.
    if (options.enter)
        arguments << QStringLiteral("--enter");
    if (options.noVerify)
        arguments << QStringLiteral("--no-verify");
    if (options.noReset)
        arguments << QStringLiteral("--no-reset");
    if (options.force)
        arguments << QStringLiteral("--force");
    if (options.verbose)
        arguments << QStringLiteral("--verbose");
    // Written in base 16 without a prefix, which is how parseUsbId() reads it: 6699 goes out as
    // "1a2b" and comes back as 6699. Decimal digits would be taken for a different ID.
    if (options.vid)
        arguments << QStringLiteral("--vid") << QString::number(*options.vid, 16);
    if (options.pid)
        arguments << QStringLiteral("--pid") << QString::number(*options.pid, 16);
    if (options.skipCurrent)
        arguments << QStringLiteral("--skip-current");
    return arguments + virtualBenchArguments(options);
}

// Gives a worker the same virtual bench as its parent. Fields still at their "not given" value are
// left out, so the worker's parser leaves them there too.
QStringList virtualBenchArguments(const CliOptions &options) {
    QStringList arguments;
    // A bench started with --virtual-board goes out as "--virtual-boards 1", which parses to the
    // same count.
    if (options.virtualBoards > 0)
        arguments << QStringLiteral("--virtual-boards") << QString::number(options.virtualBoards);
    if (!options.virtualPlan.isEmpty())
        arguments << QStringLiteral("--virtual-plan") << options.virtualPlan;
    // By now the first process has put its own time here if a plan is used; without it, each
    // worker would start the plan again from 0.
    if (options.virtualEpochMs >= 0)
        arguments << QStringLiteral("--virtual-epoch") << QString::number(options.virtualEpochMs);
    // This may be the temporary folder made in runLumarekFlash(). Passing it on lets the processes
    // share the boards' flash, so the folder has to last until the workers are done.
    if (!options.virtualState.isEmpty())
        arguments << QStringLiteral("--virtual-state") << options.virtualState;
    if (options.virtualReportMs >= 0)
        arguments << QStringLiteral("--virtual-report-ms")
                  << QString::number(options.virtualReportMs);
    if (options.virtualEraseMs >= 0)
        arguments << QStringLiteral("--virtual-erase-ms")
                  << QString::number(options.virtualEraseMs);
    // The option is repeated once per fault because the parser collects repeats with values(), in
    // the order given.
    for (const QString &fault : options.virtualFaults)
        arguments << QStringLiteral("--virtual-fault") << fault;
    return arguments;
}
