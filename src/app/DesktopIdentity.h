#pragma once

// Ties the running program to its installed desktop entry and icon, so that the desktop's
// task bar and window list show the menu entry's name and icon (Wayland matches windows to
// entries by this name). Call once, after the application object exists.
void applyDesktopIdentity();

class QString;

// The application title "Vera DuRa Dadadev Orivozu", the caption of the program's message
// boxes. It is not Qt's application display name: Qt appends that to every window's caption,
// which cut the dialogs' own titles short.
QString applicationTitle();

// The reverse-DNS name of the desktop entry, the metainfo file and the icon.
QString desktopEntryId();

// The application's name (lumarek) and, through applyDesktopIdentity, its desktop entry and
// icon; no display name is set.
void applyApplicationIdentity();
