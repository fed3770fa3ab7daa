#include "LumarekApplication.h"

#include "OwnWidgetsAccessible.h"
#include "UserPrompts.h"

#include <QLoggingCategory>
#include <exception>

Q_LOGGING_CATEGORY(lcApp, "lumarek.app")

LumarekApplication::LumarekApplication(int &argc, char **argv) : QApplication(argc, argv) {
    // Before any window: a screen reader's bridge may ask for a window's interface as soon as
    // the window exists, and keeps the first one it was given.
    installOwnWidgetsAccessibility();
}

bool LumarekApplication::notify(QObject *receiver, QEvent *event) {
    return deliverGuarded(
        [this, receiver, event] { return QApplication::notify(receiver, event); });
}

bool LumarekApplication::deliverGuarded(const std::function<bool()> &deliver) {
    QString text;
    try {
        return deliver();
    } catch (const std::exception &error) {
        text = QString::fromUtf8(error.what());
    } catch (...) {
        text = QStringLiteral("An unexpected error stopped the last action.");
    }
    // Reached only from the catch branches; the false returned below tells the event's sender that
    // it was not handled.
    qCWarning(lcApp) << "handler failed:" << text;
    UserPrompts::instance().error(QApplication::activeWindow(), text);
    return false;
}
