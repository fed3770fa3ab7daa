#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <optional>

// Desktop notifications through the freedesktop notification service
// (org.freedesktop.Notifications) on the session bus. A charge takes an hour and people walk
// away from the bench; the desktop keeps what was said until they come back. Sending never
// waits for the service: without one, nothing is shown and the program goes on.
class DesktopNotifier : public QObject {
    Q_OBJECT
  public:
    explicit DesktopNotifier(QObject *parent = nullptr);

    // The bus whose notification service is told; the session bus, reached at the first
    // notification, unless a test says other.
    void setBus(const QDBusConnection &bus) { m_bus = bus; }

    void notify(const QString &summary, const QString &body);

    // "1 h 05 min", "12 min 30 s", "45 s": how long a charge ran, in the words of a
    // notification.
    static QString durationText(qint64 ms);

  private:
    std::optional<QDBusConnection> m_bus;
};
