#pragma once

#include <QString>

// Where the program's own files live. The INI file and the help page sit beside the
// executable.
namespace AppPaths {
QString iniFile();
QString helpFile();
} // namespace AppPaths
