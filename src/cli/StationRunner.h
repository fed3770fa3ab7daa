#pragma once

#include "CheckedFirmware.h"
#include "CliOptions.h"
#include "DeviceWatch.h"
#include "StationBoard.h"
#include "StationLog.h"
#include "StationView.h"

#include <QElapsedTimer>
#include <map>
#include <memory>

// station: waits for boards on every port (or the ports given) and flashes each one as it
// arrives, as flash --enter does, in a worker process of its own (this program on that
// port), while other ports are flashed at the same time. A finished board is not flashed
// again until it has left its port. Each finished board gets its line in the production log
// (written and on disk before the port shows its result) and, with --json, on stdout. Ends
// after --count boards, or on a signal: the first lets the boards in progress finish, a
// second stops them and says where each was left. The exit status is the highest of the
// boards' (0 when all were ok).
class StationRunner {
  public:
    StationRunner(const CliOptions &options, DeviceWatch &watch, const CheckedFirmware &firmware);
    ~StationRunner();

    int run();

  private:
    bool watches(const QString &port) const;
    void devicesChanged();
    void deviceLeft(HidDevice *device, const QString &port);
    void start(StationBoard &board, const PresentDevice &present);
    void workerSaid(StationBoard &board, const QJsonObject &event);
    void workerEnded(StationBoard &board);
    // Where the board was left, said as a stopped flash says it.
    QString stoppedState(const StationBoard &board) const;
    void checkDeadlines();
    void signalled(int signal);
    void stopWorkers();
    QJsonObject record(const StationBoard &board) const;
    int running() const;
    bool mayStartMore() const;
    void printSummary();

    const CliOptions &m_options;
    DeviceWatch &m_watch;
    const CheckedFirmware &m_firmware;
    std::map<QString, StationBoard> m_boards;
    StationCounts m_counts;
    StationView m_view;
    StationLog m_log;
    QElapsedTimer m_clock;
    QString m_fileName;
    int m_started = 0;
    int m_exitStatus = 0;
    int m_signals = 0;
    int m_stopSignal = 0;
    bool m_ended = false;
    QStringList m_unfollowable;
    QList<BoardResult> m_failedBoards;
};
