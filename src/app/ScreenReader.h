#pragma once

class QString;
class QWidget;

// Speech for a change that happens away from the focus: a screen reader presents only what
// the focused control does, so a change of a charger's status is handed to it as an
// announcement from the control that shows it.
namespace ScreenReader {
void announce(QWidget *source, const QString &text);
} // namespace ScreenReader
