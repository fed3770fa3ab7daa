#pragma once

#include <QString>

// Where the program's own files live. The INI file and the help page sit in the program
// folder, which is the executable's folder; tests point it at a folder of their own.
namespace AppPaths {
QString programDir();
void setProgramDir(const QString &dir);
QString iniFile();
QString helpFile();
} // namespace AppPaths
