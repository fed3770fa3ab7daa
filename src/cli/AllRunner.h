#pragma once

#include "BoardResult.h"
#include "BoardWorker.h"
#include "CheckedFirmware.h"
#include "CliOptions.h"
#include "CliOutput.h"
#include "DeviceWatch.h"

#include <QJsonObject>
#include <QList>
#include <memory>
#include <vector>

// --all: one worker process per board present (this program with --port and --worker), all
// at once, each handed the same checked HEX file. Each worker follows its own board by its
// port; one worker's failure, or its board's unplugging, leaves the others running. A worker
// past its phase's deadline is ended and its board reported as timed out. SIGINT, SIGTERM and
// SIGHUP stop every worker and wait for them, and each board's state is said. On a terminal
// one live line per board; at the end a table: port, serial, firmware before and after,
// result. The exit status is the highest of the workers' (128 + the signal's number when one
// stopped the run).
class AllRunner {
  public:
    // Program milliseconds a worker is given to answer a stop before it is ended.
    static constexpr int StopGraceMs = 3000;

    AllRunner(const CliOptions &options, CliOutput &output, DeviceWatch &watch,
              const CheckedFirmware *firmware = nullptr);

    ExitCode run(QJsonObject &json);

  private:
    bool allFinished() const;
    void checkDeadlines();
    void stopAll(int signal);
    void showLiveLines();
    void boardChanged(BoardWorker &worker);
    QString liveLine(const BoardWorker &worker) const;
    void printTable(const QList<BoardResult> &results) const;

    const CliOptions &m_options;
    CliOutput &m_output;
    DeviceWatch &m_watch;
    const CheckedFirmware *m_firmware;
    std::vector<std::unique_ptr<BoardWorker>> m_workers;
    int m_signal = 0;
};
