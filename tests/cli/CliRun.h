/*
 * Starts the built program as a child process, waits for it and hands back its exit code and both
 * output streams for the tests to check. fastBench supplies the options for a virtual bench
 * without delays, and describe turns arguments and result into the text shown when a check fails.
 */
#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

// Runs the built lumarek-flash once and keeps what it printed.
struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;

    // Output that is no JSON object gives an empty object, so lookups fall back to their defaults.
    QJsonObject json() const { return QJsonDocument::fromJson(out.toUtf8()).object(); }
};

inline QString cliProgram() { return QStringLiteral(LUMAREK_BINARY_DIR "/bin/lumarek-flash"); }
inline QString sampleFirmware() {
    return QStringLiteral(LUMAREK_BINARY_DIR "/bin/sample-firmware-2.0.hex");
}

// The virtual bench at its fastest: reports and erase without delay.
inline QStringList fastBench(int boards) {
    return {QStringLiteral("--virtual-boards"),    QString::number(boards),
            QStringLiteral("--virtual-report-ms"), QStringLiteral("0"),
            QStringLiteral("--virtual-erase-ms"),  QStringLiteral("0")};
}

inline CliRun runCli(const QStringList &arguments, int timeoutMs = 120000) {
    QProcess process;
    process.start(cliProgram(), arguments);
    CliRun run;
    // This is false for a program that could not be started, too. Either way the test is marked as
    // failed and the caller gets the defaults: exit code -1 and no text.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "lumarek-flash did not end: " << arguments.join(' ').toStdString();
        return run;
    }
    // After a crash exitCode() has no meaning, so -1 stands in and matches no expected status.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

inline std::string describe(const QStringList &arguments, const CliRun &run) {
    // out and err go in through one arg call, so a "%4" inside the program's output is not taken
    // for a placeholder.
    return QStringLiteral("lumarek-flash %1\n--- exit %2, stdout:\n%3--- stderr:\n%4")
        .arg(arguments.join(QLatin1Char(' ')))
        .arg(run.exitCode)
        .arg(run.out, run.err)
        .toStdString();
}
