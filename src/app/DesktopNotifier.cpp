/*
 * Sends each notification as an asynchronous Notify call on D-Bus and puts a charge's length into
 * words for the text. The bus is chosen at the first notification and kept; when it is not
 * connected, the call returns after a log line. A failed reply also ends in the log, so the caller
 * gets no result.
 */
#include "DesktopNotifier.h"

#include "DesktopIdentity.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <QStringList>
#include <QVariantMap>

Q_LOGGING_CATEGORY(lcNotify, "lumarek.notify")

namespace {
const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString AppName = QStringLiteral("Lumarek");
constexpr uchar NormalUrgency = 1;
constexpr int ServerDefaultTimeout = -1;
} // namespace

DesktopNotifier::DesktopNotifier(QObject *parent) : QObject(parent) {}

void DesktopNotifier::notify(const QString &summary, const QString &body) {
    qCInfo(lcNotify) << "notification:" << summary << "-" << body;
    if (!m_bus)
        m_bus = QDBusConnection::sessionBus();
    if (!m_bus->isConnected()) {
        qCDebug(lcNotify) << "no session bus; the notification is not shown";
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(Service, Path, Service, QStringLiteral("Notify"));
    // The urgency stays a uchar so that it travels as a D-Bus byte, the type this hint must have.
    const QVariantMap hints{{QStringLiteral("desktop-entry"), desktopEntryId()},
                            {QStringLiteral("urgency"), QVariant::fromValue(NormalUrgency)}};
    // Order and types follow Notify's signature: uint(0) replaces no earlier notification, and the
    // empty list offers no action buttons.
    call << AppName << uint(0) << desktopEntryId() << summary << body << QStringList() << hints
         << ServerDefaultTimeout;
    auto *watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [](QDBusPendingCallWatcher *finished) {
                const QDBusPendingReply<uint> reply = *finished;
                if (reply.isError())
                    qCInfo(lcNotify) << "notification not shown:" << reply.error().message();
                finished->deleteLater();
            });
}

// Fractions are dropped: 3,900,000 ms is 3900 s, so hours is 1 and minutes 65 % 60 = 5, giving "1
// h 05 min".
QString DesktopNotifier::durationText(qint64 ms) {
    const qint64 seconds = ms / 1000;
    const qint64 hours = seconds / 3600;
    const qint64 minutes = seconds / 60 % 60;
    if (hours > 0)
        return QStringLiteral("%1 h %2 min").arg(hours).arg(minutes, 2, 10, QLatin1Char('0'));
    if (minutes > 0)
        return QStringLiteral("%1 min %2 s")
            .arg(minutes)
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1 s").arg(seconds);
}
