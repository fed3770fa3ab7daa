#include "AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStringList>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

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
constexpr QFile::Permissions OwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

[[noreturn]] void refuseStateFolder(const QString &folder, const QString &why) {
    throw std::runtime_error(
        QStringLiteral("The folder \"%1\" %2, so the log and data files are not written there.")
            .arg(folder, why)
            .toStdString());
}

// The log holds every byte the board sent: the state folder is the user's alone (XDG asks
// for 0700), and one that someone else owns, or a link to another place, is not used.
// Missing folders on the way are made 0700 as well, as XDG's base directories ask.
void prepareStateFolder(const QString &folder) {
    QStringList missing;
    for (QString path = folder; !QFileInfo::exists(path) && !QFileInfo(path).isSymLink();
         path = QFileInfo(path).absolutePath())
        missing.prepend(path);
    for (const QString &path : missing) {
        if (!QDir().mkdir(path, OwnerOnly) && !QFileInfo(path).isDir()) {
            qCWarning(lcPaths) << "cannot create the state folder" << path;
            return;
        }
    }
    struct stat info {};
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0)
        return;
    if (S_ISLNK(info.st_mode))
        refuseStateFolder(folder, QStringLiteral("is a symbolic link"));
    if (!S_ISDIR(info.st_mode))
        refuseStateFolder(folder, QStringLiteral("is not a folder"));
    if (info.st_uid != ::geteuid())
        refuseStateFolder(folder, QStringLiteral("belongs to another user"));
    if ((info.st_mode & 077) != 0 &&
        ::chmod(QFile::encodeName(folder).constData(), info.st_mode & 0700) != 0)
        qCWarning(lcPaths) << "cannot make the state folder private" << folder;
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
    prepareStateFolder(folder);
    return folder + QLatin1Char('/') + name;
}

} // namespace AppPaths
