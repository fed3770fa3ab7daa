#pragma once

class QWidget;

// Where the program's windows first appear on the screen they are shown on.
namespace WindowPlacement {
void centreOnScreen(QWidget *window);
void moveToScreenTopLeft(QWidget *window);
} // namespace WindowPlacement
