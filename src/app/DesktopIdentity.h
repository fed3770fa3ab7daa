#pragma once

// Ties the running program to its installed desktop entry and icon, so that the desktop's
// task bar and window list show the menu entry's name and icon (Wayland matches windows to
// entries by this name). Call once, after the application object exists.
void applyDesktopIdentity();
