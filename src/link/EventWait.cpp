#include "EventWait.h"

#include "TimeBase.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

bool waitForEvents(const std::function<bool()> &done, int boundMs,
                   const std::function<bool()> &gone) {
    bool expired = false;
    QTimer bound;
    bound.setSingleShot(true);
    // A coarse timer may fire up to 5 % early; a bound is a promise to wait at least that long.
    bound.setTimerType(Qt::PreciseTimer);
    QObject::connect(&bound, &QTimer::timeout, [&expired] { expired = true; });
    if (boundMs > 0)
        bound.start(TimeBase::toReal(boundMs));
    while (!done() && !expired && !(gone && gone()))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}
