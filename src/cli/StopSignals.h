#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

// SIGINT, SIGTERM and SIGHUP, seen in the event loop: the handler only writes the signal's
// number into a pipe, and the notifier hands it to the program, which decides what to stop.
// The previous handlers come back when the object goes.
class StopSignals : public QObject {
    Q_OBJECT
  public:
    StopSignals();
    ~StopSignals() override;

    // The exit status that tells a caller the program stopped on this signal (128 + number).
    static int exitStatusOf(int signal) { return 128 + signal; }

  signals:
    void received(int signal);

  private:
    std::unique_ptr<QSocketNotifier> m_notifier;
};
