#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;
struct udev;
struct udev_monitor;

// Watches hidraw nodes come and go. With udevd running it listens to udevd's own events,
// which come once a node is set up (permissions included); without udevd (a container) it
// falls back to the kernel's events, and without either the program sees only the start-up
// scan.
class UdevMonitor : public QObject {
    Q_OBJECT
  public:
    explicit UdevMonitor(QObject *parent = nullptr);
    ~UdevMonitor() override;

    // False when no monitor could be made; the reason is in the log.
    bool start();
    // udevd has finished setting up this node (/dev/hidrawN). Always true without udevd.
    bool isInitialized(const QString &devnode) const;

  signals:
    // Something changed among the hidraw nodes, or events were lost: scan again.
    void hidrawChanged();

  private:
    void readEvents();

    struct udev *m_udev = nullptr;
    struct udev_monitor *m_monitor = nullptr;
    QSocketNotifier *m_notifier = nullptr;
    bool m_udevdRunning = false;
};
