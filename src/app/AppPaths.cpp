/*
 * Derives the INI and help paths from one folder at each call, so setProgramDir moves both; an
 * empty folder means the executable's.
 */
#include "AppPaths.h"

#include <QCoreApplication>

namespace AppPaths {

namespace {
QString g_programDir;
}

QString programDir() {
    return g_programDir.isEmpty() ? QCoreApplication::applicationDirPath() : g_programDir;
}

void setProgramDir(const QString &dir) { g_programDir = dir; }

QString iniFile() { return programDir() + QStringLiteral("/Lumarek.INI"); }

QString helpFile() { return programDir() + QStringLiteral("/Help.html"); }

} // namespace AppPaths
