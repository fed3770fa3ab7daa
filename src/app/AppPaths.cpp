#include "AppPaths.h"

#include <QCoreApplication>

namespace AppPaths {

QString iniFile() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Lumarek.INI");
}

QString helpFile() { return QCoreApplication::applicationDirPath() + QStringLiteral("/Help.html"); }

} // namespace AppPaths
