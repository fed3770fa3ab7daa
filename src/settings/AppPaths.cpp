#include "AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPaths, "lumarek.paths")

namespace AppPaths {

namespace {
QString g_programDir;
bool g_startedFromMenu = false;

const QString IniName = QStringLiteral("Lumarek.INI");
const QString HelpName = QStringLiteral("Help.html");

QString installedDataDirBesideProgram() {
    return QDir::cleanPath(programDir() + QLatin1Char('/') +
                           QStringLiteral(LUMAREK_DATADIR_FROM_BINDIR));
}

// The user's INI file starts as a copy of the sample, so an installed copy knows the board's
// IDs from its first start and the user has a commented file to edit.
void prepareUserIni(const QString &userIni) {
    const QString folder = QFileInfo(userIni).absolutePath();
    if (!QDir().mkpath(folder)) {
        qCWarning(lcPaths) << "cannot create the settings folder" << folder;
        return;
    }
    if (QFileInfo::exists(userIni))
        return;
    const QString sample = dataDir() + QLatin1Char('/') + IniName;
    if (!QFileInfo::exists(sample))
        return;
    QFile copy(sample);
    if (!copy.copy(userIni)) {
        qCWarning(lcPaths) << "cannot copy" << sample << "to" << userIni << copy.errorString();
        return;
    }
    // The sample is read-only in the installed tree; the user's copy is the user's to edit.
    QFile::setPermissions(userIni, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                       QFile::ReadOther);
    qCInfo(lcPaths) << "settings file made from" << sample << "at" << userIni;
}
} // namespace

QString programDir() {
    return g_programDir.isEmpty() ? QCoreApplication::applicationDirPath() : g_programDir;
}

void setProgramDir(const QString &dir) { g_programDir = dir; }

QString dataDir() {
    const QString besideProgram = installedDataDirBesideProgram();
    return QFileInfo(besideProgram).isDir() ? besideProgram : QStringLiteral(LUMAREK_DATADIR);
}

// The XDG base folder the variable names, or the default below the home folder when it is
// unset, empty or relative (which the standard says to ignore).
QString xdgUserFolder(const char *variable, const QString &defaultBelowHome) {
    QString base = qEnvironmentVariable(variable);
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QLatin1Char('/') + defaultBelowHome;
    return QDir::cleanPath(base + QStringLiteral("/lumarek"));
}

QString userConfigDir() { return xdgUserFolder("XDG_CONFIG_HOME", QStringLiteral(".config")); }

QString userStateDir() { return xdgUserFolder("XDG_STATE_HOME", QStringLiteral(".local/state")); }

bool isInstalledCopy() {
    if (QFileInfo::exists(programDir() + QLatin1Char('/') + IniName))
        return false;
    return QFileInfo(installedDataDirBesideProgram()).isDir() ||
           !QFileInfo(programDir()).isWritable();
}

QString iniFile() {
    if (!isInstalledCopy())
        return programDir() + QLatin1Char('/') + IniName;
    const QString userIni = userConfigDir() + QLatin1Char('/') + IniName;
    prepareUserIni(userIni);
    return userIni;
}

QString helpFile() {
    const QString folder = isInstalledCopy() ? dataDir() : programDir();
    return folder + QLatin1Char('/') + HelpName;
}

QString hexFileStartDir() { return isInstalledCopy() ? QDir::homePath() : programDir(); }

void setStartedFromMenu(bool fromMenu) { g_startedFromMenu = fromMenu; }

QString runFile(const QString &name) {
    if (!g_startedFromMenu)
        return name;
    const QString folder = userStateDir();
    if (!QDir().mkpath(folder))
        qCWarning(lcPaths) << "cannot create the state folder" << folder;
    return folder + QLatin1Char('/') + name;
}

} // namespace AppPaths
