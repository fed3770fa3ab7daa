/*
 * Positions windows within the part of the screen that panels and docks leave free. The centring
 * functions compute with the outer frame, not just the client area, because move takes the frame's
 * top-left corner. When no screen area is known, the window is left where it is.
 */
#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QMargins>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <algorithm>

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
    QRect frame = window->frameGeometry();
    frame.moveCenter(area.center());
    window->move(frame.topLeft());
}

void moveToScreenTopLeft(QWidget *window) {
    const QRect area = availableArea(window);
    if (!area.isEmpty())
        window->move(area.topLeft());
}

void centreOverParentOnScreen(QWidget *window) {
    QWidget *parent = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    const QRect area = availableArea(parent ? parent : window);
    if (area.isEmpty())
        return;
    // A window not shown yet has no frame the system has told of; the parent's frame is the
    // best guess of the one it will get.
    const auto frameMargins = [](const QWidget *w) {
        const QRect frame = w->frameGeometry();
        const QRect client = w->geometry();
        return QMargins(client.left() - frame.left(), client.top() - frame.top(),
                        frame.right() - client.right(), frame.bottom() - client.bottom());
    };
    QMargins margins = frameMargins(window);
    if (margins.isNull() && parent)
        margins = frameMargins(parent);
    QRect frame(QPoint(), window->size().grownBy(margins));
    // A hidden parent gives no useful position, so the window is then centred on the screen.
    frame.moveCenter(parent && parent->isVisible() ? parent->frameGeometry().center()
                                                   : area.center());
    // Right and bottom are limited first so that left and top win when the window is too large.
    // With an area from 0 to 1919 and a frame 2000 wide, the right edge moves to 1919 and the left
    // to -80, then the left moves back to 0.
    frame.moveRight(std::min(frame.right(), area.right()));
    frame.moveBottom(std::min(frame.bottom(), area.bottom()));
    frame.moveLeft(std::max(frame.left(), area.left()));
    frame.moveTop(std::max(frame.top(), area.top()));
    window->move(frame.topLeft());
}

} // namespace WindowPlacement
