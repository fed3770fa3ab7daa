#pragma once

#include "BoardResult.h"
#include "CheckedFirmware.h"
#include "CliOptions.h"
#include "CliOutput.h"
#include "DeviceWatch.h"

#include <QJsonObject>
#include <QList>

// --all: one worker process per board present (this program with --port and --json), all at
// once. Each worker follows its own board by its port; one worker's failure, or its board's
// unplugging, leaves the others running. At the end a table: port, serial, firmware before
// and after, result. The exit status is the highest of the workers'.
class AllRunner {
  public:
    AllRunner(const CliOptions &options, CliOutput &output, DeviceWatch &watch,
              const CheckedFirmware *firmware = nullptr);

    ExitCode run(QJsonObject &json);

  private:
    void printTable(const QList<BoardResult> &results) const;

    const CliOptions &m_options;
    CliOutput &m_output;
    DeviceWatch &m_watch;
    const CheckedFirmware *m_firmware;
};
