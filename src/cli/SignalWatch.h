#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>

// SIGINT, SIGTERM and SIGHUP, handed to the event loop: the handler only writes the signal's
// number to a pipe, and the callback runs on the main thread when the loop reads it, so it may
// print, stop workers and end the program. One watch at a time in a process.
class SignalWatch {
  public:
    using Handler = std::function<void(int signal)>;

    explicit SignalWatch(Handler handler);
    ~SignalWatch();
    SignalWatch(const SignalWatch &) = delete;
    SignalWatch &operator=(const SignalWatch &) = delete;

    // The exit status of a program ended by signal: 128 + its number (130, 143, 129).
    static int exitStatus(int signal) { return 128 + signal; }
    static const char *name(int signal);

  private:
    Handler m_handler;
    int m_pipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier;
};
