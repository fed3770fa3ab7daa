#pragma once

#include <QString>

class QApplication;

// Applies the "Cyan Dusk" look: the Fusion style with the program's style sheet and a
// matching palette. On failure the application keeps its default look and error tells why.
bool applyVisualStyle(QApplication &app, QString *error);
// Back to the default look, as if the style had never been applied (for tests that share one
// application object).
void removeVisualStyle(QApplication &app);
