/*
 * Positions a window within the part of its screen that taskbars and docks leave free; with no
 * screen the window stays where it is.
 */
#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

namespace WindowPlacement {

namespace {
QRect availableArea(QWidget *window) {
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}
} // namespace

void centreOnScreen(QWidget *window) {
    const QRect area = availableArea(window);
    if (area.isEmpty())
        return;
    // The frame includes the title bar, and move() places the frame too: 800 x 600 in a 1920 x
    // 1040 area at (0, 0) lands at (560, 220).
    QRect frame = window->frameGeometry();
    frame.moveCenter(area.center());
    window->move(frame.topLeft());
}

void moveToScreenTopLeft(QWidget *window) {
    const QRect area = availableArea(window);
    if (!area.isEmpty())
        window->move(area.topLeft());
}

} // namespace WindowPlacement
