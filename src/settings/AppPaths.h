#pragma once

#include <QString>

// Where the program's own files live.
//
// A program folder that holds a "Lumarek.INI" is a portable copy (the build folder, a copy
// carried around): the INI file and the help page sit beside the executable. Without one, an
// installed copy (its data folder lies where the install puts it relative to the executable,
// or the user cannot write the program folder) keeps the user's INI file in
// $XDG_CONFIG_HOME/lumarek (else ~/.config/lumarek), made from the installed sample the
// first time it is asked for, and reads the help page from the installed data folder. Any
// other folder keeps both beside the executable, the INI file created there when first
// written. Tests point the program folder at a folder of their own.
namespace AppPaths {
QString programDir();
void setProgramDir(const QString &dir);

// The folder of the installed data (help page, sample INI file): the one relative to the
// program folder when it exists, so a copy installed under any prefix finds its own, else
// the one the build was configured for.
QString dataDir();
// $XDG_CONFIG_HOME/lumarek, or ~/.config/lumarek when that is unset or not absolute.
QString userConfigDir();
bool isInstalledCopy();

// The INI file to read and write. For an installed copy its folder exists on return, and the
// file too when the sample could be copied, so writing the HEX folder never fails for want of
// a folder and never loses the board's IDs.
QString iniFile();
QString helpFile();
// Where the HEX file dialog starts before any file was chosen: the program folder of a
// portable copy (the build puts its sample firmware there), the home folder of an installed
// one, never a system folder.
QString hexFileStartDir();

// The desktop entry starts the program with --from-menu. A menu starts it in the home folder,
// where its log and data files do not belong loose.
void setStartedFromMenu(bool fromMenu);
// $XDG_STATE_HOME/lumarek, or ~/.local/state/lumarek when that is unset or not absolute.
QString userStateDir();
// Where the log or data file of that name is made: in the current directory, or, for a copy
// started from the menu, in the user's state folder, which exists on return when it could be
// created (else making the file reports why). The state folder is made with mode 0700 and
// made private when it is the user's; one that is a symbolic link or belongs to another user
// is refused with std::runtime_error, which says why.
QString runFile(const QString &name);
} // namespace AppPaths
