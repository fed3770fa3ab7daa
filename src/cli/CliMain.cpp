/*
 * Carries one run of the program from its arguments to its exit status. The file of flash, verify
 * and station is checked first, then a virtual or real device controller is set up, and a
 * DeviceWatch on it is handed to the list, station, all-boards or single-board code. Errors before
 * that point leave through stop(), and a single board's result leaves through finish(), which
 * picks JSON or text and returns the code. Later locals refer to earlier ones, so the order of
 * their declarations also keeps their destruction in the right order.
 */
#include "CliMain.h"

#include "AllRunner.h"
#include "BoardIds.h"
#include "BoardJob.h"
#include "BoardState.h"
#include "CheckedFirmware.h"
#include "CliOptions.h"
#include "CliOutput.h"
#include "DeviceWatch.h"
#include "ListCommand.h"
#include "ReadDestination.h"
#include "SignalWatch.h"
#include "StationRunner.h"
#include "VirtualFaults.h"
#include "link/HidApiController.h"
#include "link/TimeBase.h"
#include "sim/VirtualHidController.h"
#include "sim/VirtualPlan.h"
#include "sim/VirtualRack.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

void printJson(const QJsonObject &object) {
    // Compact JSON holds no line breaks, so each object is one line; the flush hands it to a
    // reader on a pipe at once instead of when the buffer fills.
    const QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Compact);
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int finish(const CliOptions &options, CliOutput &output, const BoardResult &result) {
    // With --json the object is printed for success and failure alike, and nothing else is said
    // here. Without it, a failure gives its message as an error, and success is silent except for
    // enter and reset.
    if (options.json) {
        printJson(result.toJson());
    } else if (result.code != ExitCode::Ok) {
        output.error(result.message);
    } else if (options.command == QLatin1String("enter") ||
               options.command == QLatin1String("reset")) {
        // The other commands have said how they ended in the engine's own words.
        output.line(result.message);
    }
    return int(result.code);
}

// An error before any board was worked on.
int stop(const CliOptions &options, CliOutput &output, ExitCode code, const QString &message) {
    BoardResult result;
    result.command = options.command;
    result.code = code;
    result.message = message;
    return finish(options, output, result);
}

// The file of flash and verify, read and checked before any board is touched: a worker of
// --all gets the bytes its parent checked on its standard input.
std::optional<CheckedFirmware> checkedFirmware(const CliOptions &options, QString &error) {
    if (!options.worker)
        return CheckedFirmware::load(options.file, error);
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read the HEX file from standard input");
        return std::nullopt;
    }
    // A pipe hands over a part at a time (64 KiB on Linux): read until its end.
    QByteArray text;
    while (text.size() <= CheckedFirmware::MaxFileBytes) {
        // The request shrinks as the text grows, so the total never passes MaxFileBytes + 1 even
        // if the input does not end. An empty part is taken as the end.
        const QByteArray part = input.read(CheckedFirmware::MaxFileBytes + 1 - text.size());
        if (part.isEmpty())
            break;
        text += part;
    }
    return CheckedFirmware::fromText(options.file, text, error);
}

} // namespace

int runLumarekFlash(int argc, char **argv) {
    // The application object has to exist before QCoreApplication::arguments() is read below.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lumarek-flash"));
    QCoreApplication::setApplicationVersion(QStringLiteral(LUMAREK_VERSION));
    // The user reads the program's own messages; the modules' warnings are for a trace, which
    // QT_LOGGING_RULES still switches on.
    QLoggingCategory::setFilterRules(QStringLiteral("lumarek.*.warning=false"));

    const ParsedCommandLine parsed = parseCommandLine(QCoreApplication::arguments());
    // The parser sets json only on a usage error, so --help and --version still answer in plain
    // text when --json stands beside them.
    if (!parsed.options && parsed.json) {
        QJsonObject json;
        json.insert(QStringLiteral("command"), parsed.command.isEmpty()
                                                   ? QJsonValue(QJsonValue::Null)
                                                   : QJsonValue(parsed.command));
        json.insert(QStringLiteral("result"), resultName(ExitCode::Usage));
        json.insert(QStringLiteral("exit_code"), int(ExitCode::Usage));
        json.insert(QStringLiteral("message"), parsed.message);
        printJson(json);
        return int(ExitCode::Usage);
    }
    // Help and version texts come here too: they are not errors, so they go to stdout with status
    // 0, while a usage error goes to stderr.
    if (!parsed.options) {
        const QByteArray text = (parsed.text + QLatin1Char('\n')).toLocal8Bit();
        std::fwrite(text.constData(), 1, size_t(text.size()), parsed.isError ? stderr : stdout);
        return parsed.isError ? int(ExitCode::Usage) : int(ExitCode::Ok);
    }
    CliOptions options = *parsed.options;
    const bool stdoutCarriesData = options.json || options.file == ReadDestination::StandardOutput;
    CliOutput output(options.quiet, options.json, CliOutput::barsCanBeDrawn(stdoutCarriesData),
                     !options.noProgress);
    output.setLinesOnStderr(options.file == ReadDestination::StandardOutput);
    // setFilterRules() replaces the rules set before. That is why --verbose also lifts the silence
    // on warnings, and why the quiet rules have to repeat the warning line.
    if (options.verbose)
        QLoggingCategory::setFilterRules(QStringLiteral("lumarek.*.debug=true"));
    else if (output.quiet())
        QLoggingCategory::setFilterRules(
            QStringLiteral("lumarek.*.warning=false\nlumarek.*.info=false"));
    output.setWorker(options.worker);

    QString error;
    const std::optional<BoardIds> ids = boardIds(options, error);
    if (!ids)
        return stop(options, output, ExitCode::Usage, error);

    std::optional<CheckedFirmware> firmware;
    if (options.command == QLatin1String("flash") || options.command == QLatin1String("verify") ||
        options.command == QLatin1String("station")) {
        firmware = checkedFirmware(options, error);
        if (!firmware)
            return stop(options, output, ExitCode::HexError, error);
        output.line(firmware->summaryLine());
        for (const QString &warning : firmware->warnings())
            output.warning(warning);
    }
    // Null for commands that check no file. It points into the local above, which has to stay
    // unchanged while a job or runner uses it.
    const CheckedFirmware *checked = firmware ? &*firmware : nullptr;

    // The virtual bench stands for as many boards on a hub; each process builds the same.
    std::unique_ptr<VirtualRack> rack;
    // Either rack or hid owns the controller, and the plain pointer only refers to it. Both owners
    // are declared before the watch and the job, so they are destroyed after them.
    std::unique_ptr<HidController> hid;
    HidController *controller = nullptr;
    // Without a folder of its own, a run's processes share one for the boards' flash.
    std::optional<QTemporaryDir> virtualState;
    if (options.isVirtual() && options.virtualState.isEmpty()) {
        virtualState.emplace();
        options.virtualState = virtualState->path();
    }
    if (!options.virtualPlan.isEmpty()) {
        const std::optional<VirtualPlan> plan = VirtualPlan::load(options.virtualPlan, error);
        if (!plan)
            return stop(options, output, ExitCode::Usage, error);
        // The plan's time runs from the first process of the run; its workers join it.
        QElapsedTimer clock;
        clock.start();
        const qint64 now = clock.msecsSinceReference();
        // The first process stores its own time as the epoch and starts the plan at 0. If that was
        // 5000 and a worker is given --virtual-epoch 5000 and reads 5300, its plan starts 300 ms
        // in; max() keeps a clock that reads earlier from giving a negative age.
        if (options.virtualEpochMs < 0)
            options.virtualEpochMs = now;
        rack =
            std::make_unique<VirtualRack>(*plan, std::max<qint64>(0, now - options.virtualEpochMs));
    } else if (options.virtualBoards > 0) {
        rack = std::make_unique<VirtualRack>(options.virtualBoards);
    }
    if (rack) {
        rack->setStateFolder(options.virtualState);
        // A negative value means the option was not given, so the rack keeps its own timing; 0 is
        // a real setting.
        if (options.virtualReportMs >= 0)
            rack->setReportIntervalMs(options.virtualReportMs);
        if (options.virtualEraseMs >= 0)
            rack->setEraseTimeMs(options.virtualEraseMs);
        if (!applyVirtualFaults(*rack, options.virtualFaults, error))
            return stop(options, output, ExitCode::Usage, error);
        controller = rack->controller();
    } else {
        hid = std::make_unique<HidApiController>();
        controller = hid.get();
    }

    DeviceWatch watch(*controller, ids->vendorId, ids->configured ? ids->productId : 0);
    if (!watch.start())
        return stop(options, output, ExitCode::DeviceFault,
                    QStringLiteral("the USB devices could not be scanned"));

    if (options.command == QLatin1String("list")) {
        QJsonObject json;
        const ExitCode code = runList(*ids, options, output, watch, json);
        if (options.json)
            printJson(json);
        return int(code);
    }
    // The dereference relies on station being among the commands that loaded the firmware above,
    // where a failed check has already returned.
    if (options.command == QLatin1String("station"))
        return StationRunner(options, watch, *firmware).run();
    if (options.all) {
        QJsonObject json;
        const ExitCode code = AllRunner(options, output, watch, checked).run(json);
        if (options.json)
            printJson(json);
        return int(code);
    }
    BoardJob job(options, *ids, output, watch, checked);
    // A signal ends the command where it is: the bar line is ended and the board's state said.
    const SignalWatch stopSignals([&](int signal) {
        output.abortPhase();
        BoardResult result = job.result();
        // The status replaces whatever code the job had so far, so finish() reports the stop as a
        // failure and not as a half-finished success.
        result.code = ExitCode(SignalWatch::exitStatus(signal));
        result.message = stoppedBoardState(result, options);
        if (result.message.isEmpty())
            result.message = QStringLiteral("stopped by %1").arg(SignalWatch::name(signal));
        finish(options, output, result);
        // _exit() neither flushes stdio buffers nor runs destructors, so both the flush and the
        // removal of the temporary folder have to be done by hand before it.
        std::fflush(nullptr);
        if (virtualState)
            virtualState->remove();
        // The engine's waits are unwound by no one: the process ends here, and the kernel
        // closes the devices.
        ::_exit(SignalWatch::exitStatus(signal));
    });
    if (options.worker)
        job.setPhaseListener([&job](const QString &phase, uint32_t done, uint32_t total) {
            QJsonObject event;
            // Progress lines share stdout with the final result object; the "event" key marks
            // them. Serial and earlier firmware are read from the job anew each time, so a value
            // found midway shows from the next event on.
            event.insert(QStringLiteral("event"), QStringLiteral("phase"));
            event.insert(QStringLiteral("phase"), phase);
            event.insert(QStringLiteral("serial"), job.result().serial);
            event.insert(QStringLiteral("firmware_before"), job.result().firmwareBefore);
            // The widening to qint64 keeps counts above 2147483647 positive.
            event.insert(QStringLiteral("done"), qint64(done));
            event.insert(QStringLiteral("total"), qint64(total));
            printJson(event);
        });
    // The last line of a worker's output is thus the result object, after all phase events.
    return finish(options, output, job.run());
}
