#pragma once

#include <QApplication>
#include <functional>

// The application object. An exception that escapes any handler is shown to the user in an
// error box and the event it came from is abandoned; it never unwinds through the event
// loop.
class LumarekApplication : public QApplication {
    Q_OBJECT
  public:
    LumarekApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // Runs deliver and returns its result; an exception from it is reported in an error box
    // and gives false.
    static bool deliverGuarded(const std::function<bool()> &deliver);
};
