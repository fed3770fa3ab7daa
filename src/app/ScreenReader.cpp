#include "ScreenReader.h"

#include <QAccessible>
#include <QString>
#include <QWidget>
#include <QtGlobal>

#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariantMap>
#endif

namespace ScreenReader {

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)

void announce(QWidget *source, const QString &text) {
    QAccessibleAnnouncementEvent event(source, text);
    QAccessible::updateAccessibility(&event);
}

#else

namespace {
// Qt's AT-SPI bridge names its connection to the accessibility bus "a11y" and publishes each
// object under this prefix and its unique id; an event about an object must come from that
// connection and name that path, or the reader cannot find its source.
const QString A11yConnectionName = QStringLiteral("a11y");
const QString ObjectPathPrefix = QStringLiteral("/org/a11y/atspi/accessible/");
constexpr int LivePolite = 1;
} // namespace

// Qt before 6.8 cannot send AT-SPI's "announcement" event, which screen readers speak
// whatever has the focus; it is sent here on the bridge's own connection.
void announce(QWidget *source, const QString &text) {
    if (!QAccessible::isActive())
        return;
    QDBusConnection bus(A11yConnectionName);
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(source);
    if (!bus.isConnected() || !face)
        return;
    const QString path = ObjectPathPrefix + QString::number(QAccessible::uniqueId(face));
    QDBusMessage event = QDBusMessage::createSignal(
        path, QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("Announcement"));
    event << QString() << LivePolite << 0 << QVariant::fromValue(QDBusVariant(text))
          << QVariantMap();
    bus.send(event);
}

#endif

} // namespace ScreenReader
