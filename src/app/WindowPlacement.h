#pragma once

class QWidget;

// Where the program's windows first appear on the screen they are shown on. Requests only:
// on Wayland the compositor places every window, so nothing may depend on the position.
namespace WindowPlacement {
void centreOnScreen(QWidget *window);
void moveToScreenTopLeft(QWidget *window);
// Centres the window over its parent's window, moved as little as it takes to lie wholly on
// the screen; a window larger than the screen keeps its top-left corner on it.
void centreOverParentOnScreen(QWidget *window);
} // namespace WindowPlacement
