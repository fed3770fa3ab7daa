/*
 * Carries numbered messages with two parameters through Qt's event queue, under one event type
 * registered on first use.
 */
#include "WindowMessages.h"

QEvent::Type WindowMessageEvent::eventType() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void PostMessage(QObject *receiver, int msg, intptr_t wParam, intptr_t lParam) {
    QCoreApplication::postEvent(receiver, new WindowMessageEvent(msg, wParam, lParam));
}
