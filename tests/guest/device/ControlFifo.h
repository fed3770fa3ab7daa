#pragma once

#include <QByteArray>
#include <QSocketNotifier>
#include <QString>
#include <functional>
#include <memory>

// The FIFO on which a test script gives a device program its commands, one a line.
class ControlFifo {
  public:
    using LineHandler = std::function<void(const QString &line)>;

    // Opened for reading and writing, so that it never reads as closed between two writers;
    // error() says why when it cannot be opened.
    explicit ControlFifo(const QString &path);
    ~ControlFifo();
    ControlFifo(const ControlFifo &) = delete;
    ControlFifo &operator=(const ControlFifo &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    const QString &error() const { return m_error; }
    // Each whole line goes to the handler as it arrives, without its line end.
    void onLine(LineHandler handler);

  private:
    void readLines();

    int m_fd = -1;
    QString m_error;
    QByteArray m_pending;
    LineHandler m_handler;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
