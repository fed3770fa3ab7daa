#pragma once

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>

// Acts as the user on a window that a modal exec() is about to show: waits in the event
// loop until the window is visible, then runs act. A window that never comes up is a test
// failure, and the modal dialog then open is rejected so the test cannot hang.
inline void whenShown(QWidget *window, std::function<void()> act, int boundMs = 5000) {
    auto *poll = new QTimer;
    auto *clock = new QElapsedTimer;
    clock->start();
    QPointer<QWidget> target(window);
    poll->setInterval(2);
    QObject::connect(poll, &QTimer::timeout, [poll, clock, target, act = std::move(act), boundMs] {
        if (target && target->isVisible()) {
            poll->stop();
            poll->deleteLater();
            delete clock;
            act();
            return;
        }
        if (clock->elapsed() > boundMs) {
            poll->stop();
            poll->deleteLater();
            delete clock;
            ADD_FAILURE() << "window " << (target ? target->objectName().toStdString() : "?")
                          << " did not come up";
            if (auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                modal->reject();
        }
    });
    poll->start();
}
