#include "AllRunner.h"

#include "link/EventWait.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <algorithm>
#include <memory>
#include <vector>

namespace {

struct Worker {
    PresentDevice target;
    std::unique_ptr<QProcess> process;
    bool finished = false;
    BoardResult result;
};

// The worker's one result object; a worker that ended without one failed as a device would.
BoardResult resultOf(const Worker &worker, const QString &command) {
    // Progress lines come first; the result object is the one line without an "event".
    const QByteArray out = worker.process->readAllStandardOutput();
    for (const QByteArray &line : out.split('\n')) {
        const QJsonDocument document = QJsonDocument::fromJson(line.trimmed());
        if (document.isObject() && !document.object().contains(QStringLiteral("event")))
            return BoardResult::fromJson(document.object());
    }
    BoardResult result;
    result.command = command;
    result.port = worker.target.port;
    result.code = ExitCode::DeviceFault;
    result.message = worker.process->exitStatus() == QProcess::CrashExit
                         ? QStringLiteral("the worker process crashed")
                         : QStringLiteral("the worker process ended with status %1 and no result")
                               .arg(worker.process->exitCode());
    return result;
}

QString orDash(const QString &text) { return text.isEmpty() ? QStringLiteral("-") : text; }

} // namespace

AllRunner::AllRunner(const CliOptions &options, CliOutput &output, DeviceWatch &watch,
                     const CheckedFirmware *firmware)
    : m_options(options), m_output(output), m_watch(watch), m_firmware(firmware) {}

ExitCode AllRunner::run(QJsonObject &json) {
    const bool boards = m_options.enter || m_options.command == QLatin1String("enter");
    const QList<PresentDevice> targets =
        m_watch.devices(boards ? DeviceRole::Board : DeviceRole::Bootloader);
    json.insert(QStringLiteral("command"), m_options.command);
    if (targets.isEmpty()) {
        const QString message =
            boards ? QStringLiteral("no board found") : QStringLiteral("no bootloader found");
        m_output.error(message);
        json.insert(QStringLiteral("boards"), QJsonArray());
        json.insert(QStringLiteral("exit_code"), int(ExitCode::NoDevice));
        return ExitCode::NoDevice;
    }

    m_output.line(QStringLiteral("%1 on %2 %3 at once")
                      .arg(m_options.command)
                      .arg(targets.size())
                      .arg(boards ? QStringLiteral("boards") : QStringLiteral("bootloaders")));
    std::vector<Worker> workers(size_t(targets.size()));
    int running = 0;
    for (size_t i = 0; i < workers.size(); ++i) {
        Worker &worker = workers[i];
        worker.target = targets[qsizetype(i)];
        worker.process = std::make_unique<QProcess>();
        QObject::connect(worker.process.get(), &QProcess::finished, [&worker, &running, this] {
            worker.finished = true;
            --running;
            worker.result = resultOf(worker, m_options.command);
            if (worker.result.port.isEmpty())
                worker.result.port = worker.target.port;
            const QByteArray errors = worker.process->readAllStandardError();
            for (const QByteArray &line : errors.split('\n')) {
                if (!line.trimmed().isEmpty())
                    m_output.line(QStringLiteral("  %1: %2")
                                      .arg(orDash(worker.target.port),
                                           QString::fromLocal8Bit(line.trimmed())));
            }
            m_output.line(QStringLiteral("%1 %2: %3 (%4)")
                              .arg(orDash(worker.result.port), orDash(worker.result.serial),
                                   resultName(worker.result.code), worker.result.message));
        });
        QObject::connect(worker.process.get(), &QProcess::errorOccurred,
                         [&worker, &running](QProcess::ProcessError error) {
                             if (error != QProcess::FailedToStart)
                                 return;
                             worker.finished = true;
                             --running;
                             worker.result.port = worker.target.port;
                             worker.result.code = ExitCode::DeviceFault;
                             worker.result.message = worker.process->errorString();
                         });
        ++running;
        worker.process->start(QCoreApplication::applicationFilePath(),
                              workerArguments(m_options, worker.target.port, worker.target.path));
        // Every worker flashes the very bytes checked here.
        if (m_firmware)
            worker.process->write(m_firmware->text());
        worker.process->closeWriteChannel();
    }
    // Each worker bounds its own waits; this one ends when the last of them has.
    waitForEvents([&running] { return running == 0; }, 0);

    QList<BoardResult> results;
    QJsonArray array;
    ExitCode worst = ExitCode::Ok;
    for (const Worker &worker : workers) {
        results << worker.result;
        array.append(worker.result.toJson());
        worst = std::max(worst, worker.result.code);
    }
    printTable(results);
    json.insert(QStringLiteral("boards"), array);
    json.insert(QStringLiteral("exit_code"), int(worst));
    return worst;
}

void AllRunner::printTable(const QList<BoardResult> &results) const {
    m_output.line(QString());
    m_output.line(QStringLiteral("%1 %2 %3 %4 %5")
                      .arg(QStringLiteral("PORT"), -10)
                      .arg(QStringLiteral("SERIAL"), -10)
                      .arg(QStringLiteral("BEFORE"), -7)
                      .arg(QStringLiteral("AFTER"), -7)
                      .arg(QStringLiteral("RESULT")));
    for (const BoardResult &result : results)
        m_output.line(
            QStringLiteral("%1 %2 %3 %4 %5")
                .arg(orDash(result.port), -10)
                .arg(orDash(result.serial), -10)
                .arg(orDash(result.firmwareBefore), -7)
                .arg(orDash(result.firmwareAfter), -7)
                .arg(result.code == ExitCode::Ok
                         ? resultName(result.code)
                         : resultName(result.code) + QStringLiteral(": ") + result.message));
}
