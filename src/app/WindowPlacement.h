#pragma once

class QWidget;

// Where the program's windows first appear on the screen they are shown on. Requests only:
// on Wayland the compositor places every window, so nothing may depend on the position.
namespace WindowPlacement {
void centreOnScreen(QWidget *window);
void moveToScreenTopLeft(QWidget *window);
} // namespace WindowPlacement
