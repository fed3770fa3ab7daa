/*
 * Checks where the program keeps its settings, help page, log and data files, depending on the
 * program folder, the XDG variables and how it was started. Each test builds a small folder tree
 * under a temporary root, points AppPaths and the environment at it, and compares the paths and
 * files that result. AppPaths and the environment are shared by the whole process, so the fixture
 * resets them after each test. Several of the path calls also create or copy files, which is why
 * tests look at the disk as well as at the returned path.
 */
#include "settings/AppPaths.h"
#include "settings/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <unistd.h>

namespace {

// Serves both as the installed sample and as the expected content of the user's copy, so the copy
// is compared byte for byte.
const QString SampleIni = QStringLiteral("; sample\n[Setup]\nVendor ID=0x1209\n"
                                         "Rudu VeDo PID=0x7A31\n");

// Returns void because ASSERT_TRUE needs it. A failed open ends only this helper, not the calling
// test, though the test is still marked as failed.
void writeFile(const QString &path, const QByteArray &content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

// A file that cannot be opened gives an empty array, so a missing file and an empty one look the
// same to the caller.
QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each test gets a folder tree of its own, HOME and XDG_CONFIG_HOME inside it, and the
// program folder pointed into it; all three are put back afterwards.
class AppPathsTest : public ::testing::Test {
  protected:
    // The old values are saved before HOME is replaced. Both XDG variables are then removed, so
    // that the defaults under the temporary home apply until a test sets its own.
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        home = root.filePath(QStringLiteral("home"));
        QDir().mkpath(home);
        savedHome = saveEnv("HOME");
        savedXdg = saveEnv("XDG_CONFIG_HOME");
        savedXdgState = saveEnv("XDG_STATE_HOME");
        qputenv("HOME", home.toLocal8Bit());
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_STATE_HOME");
    }
    // The program folder and the started-from-menu flag are static state in AppPaths; left as they
    // are, they would carry over into the next test.
    void TearDown() override {
        AppPaths::setProgramDir(QString());
        AppPaths::setStartedFromMenu(false);
        restoreEnv("HOME", savedHome);
        restoreEnv("XDG_CONFIG_HOME", savedXdg);
        restoreEnv("XDG_STATE_HOME", savedXdgState);
    }

    // prefix/bin for the program, prefix/share/lumarek with the help page and the sample.
    QString makeInstalledTree(const QString &prefixName = QStringLiteral("usr")) {
        const QString prefix = root.filePath(prefixName);
        QDir().mkpath(prefix + QStringLiteral("/bin"));
        writeFile(prefix + QStringLiteral("/share/lumarek/Lumarek.INI"), SampleIni.toUtf8());
        writeFile(prefix + QStringLiteral("/share/lumarek/Help.html"), "<html></html>");
        return prefix;
    }

    // Right only while XDG_CONFIG_HOME is unset, as SetUp leaves it; a test that sets the variable
    // has to build its own path.
    QString userIni() const { return home + QStringLiteral("/.config/lumarek/Lumarek.INI"); }

    // Keeps "unset" apart from "set but empty", which qgetenv alone cannot do, so that restoreEnv
    // can bring back exactly the earlier state.
    static std::optional<QByteArray> saveEnv(const char *name) {
        if (!qEnvironmentVariableIsSet(name))
            return std::nullopt;
        return qgetenv(name);
    }
    static void restoreEnv(const char *name, const std::optional<QByteArray> &value) {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }

    // Removes the whole tree when the fixture is destroyed, which needs write permission on the
    // folders inside it; tests that take that permission away give it back at their end.
    QTemporaryDir root;
    QString home;
    std::optional<QByteArray> savedHome;
    std::optional<QByteArray> savedXdg;
    std::optional<QByteArray> savedXdgState;
};

// An INI beside the program outweighs the installed layout: the last case has a full share/lumarek
// tree, yet its INI in bin makes AppPaths answer with bin throughout. Without that INI, the same
// tree sends the settings to the user's folder.
TEST_F(AppPathsTest, TheProgramFolderDecidesWhereTheIniAndTheHelpPageLive) {
    enum class Place { ProgramFolder, UserConfig };
    struct Case {
        const char *story;
        bool installedTree;
        bool iniBesideProgram;
        Place ini;
        Place help;
    };
    const Case cases[] = {
        {"build folder with its INI", false, true, Place::ProgramFolder, Place::ProgramFolder},
        {"plain folder without an INI: created beside the program on first write", false, false,
         Place::ProgramFolder, Place::ProgramFolder},
        {"installed copy", true, false, Place::UserConfig, Place::UserConfig},
        {"installed copy with an INI put beside it: portable again", true, true,
         Place::ProgramFolder, Place::ProgramFolder},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.story);
        // Each case gets a prefix of its own, case0 to case3, so an INI or sample made for one
        // cannot decide the outcome of another.
        const QString name = QStringLiteral("case%1").arg(n++);
        const QString prefix = c.installedTree ? makeInstalledTree(name) : root.filePath(name);
        const QString bin = prefix + QStringLiteral("/bin");
        QDir().mkpath(bin);
        if (c.iniBesideProgram)
            writeFile(bin + QStringLiteral("/Lumarek.INI"), "[Setup]\n");
        AppPaths::setProgramDir(bin);

        // The installed state is not listed in the table but derived from where the INI is
        // expected, as the two must always go together.
        EXPECT_EQ(AppPaths::isInstalledCopy(), c.ini == Place::UserConfig);
        EXPECT_EQ(AppPaths::iniFile(),
                  c.ini == Place::UserConfig ? userIni() : bin + QStringLiteral("/Lumarek.INI"));
        EXPECT_EQ(AppPaths::helpFile(), c.help == Place::UserConfig
                                            ? prefix + QStringLiteral("/share/lumarek/Help.html")
                                            : bin + QStringLiteral("/Help.html"));
        EXPECT_EQ(AppPaths::hexFileStartDir(), c.ini == Place::UserConfig ? home : bin);
        // The home folder is shared by the cases, so an INI made there by an installed case is
        // removed before the next one.
        QFile::remove(userIni());
    }
}

TEST_F(AppPathsTest, UserConfigFolderFollowsXdgConfigHome) {
    struct Case {
        const char *story;
        std::optional<QString> xdg;
        QString expected;
    };
    const QString xdg = root.filePath(QStringLiteral("xdg"));
    const Case cases[] = {
        {"XDG_CONFIG_HOME set", xdg, xdg + QStringLiteral("/lumarek")},
        {"XDG_CONFIG_HOME unset", std::nullopt, home + QStringLiteral("/.config/lumarek")},
        {"XDG_CONFIG_HOME empty", QString(), home + QStringLiteral("/.config/lumarek")},
        {"XDG_CONFIG_HOME relative, which the standard says to ignore",
         QStringLiteral("relative/cfg"), home + QStringLiteral("/.config/lumarek")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.story);
        // An absent value unsets the variable, while a present one sets it as given. The previous
        // case's value is thus replaced in either branch.
        if (c.xdg)
            qputenv("XDG_CONFIG_HOME", c.xdg->toLocal8Bit());
        else
            qunsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(AppPaths::userConfigDir(), c.expected);
    }
}

// The variable alone changes nothing: with XDG_STATE_HOME set but a start from a terminal, the
// name comes back unchanged. From the menu, a state folder root/state gives
// root/state/lumarek/LogFile-DareRoZI.txt.
TEST_F(AppPathsTest, LogAndDataFilesGoToTheStateFolderOnlyWhenStartedFromTheMenu) {
    struct Case {
        const char *story;
        bool fromMenu;
        std::optional<QString> xdgState;
        QString expectedFolder; // empty: the current directory
    };
    const QString xdg = root.filePath(QStringLiteral("state"));
    const QString defaultState = home + QStringLiteral("/.local/state/lumarek");
    const Case cases[] = {
        {"from a terminal", false, std::nullopt, QString()},
        {"from a terminal, XDG_STATE_HOME set", false, xdg, QString()},
        {"from the menu, XDG_STATE_HOME unset", true, std::nullopt, defaultState},
        {"from the menu, XDG_STATE_HOME set", true, xdg, xdg + QStringLiteral("/lumarek")},
        {"from the menu, XDG_STATE_HOME relative, which the standard says to ignore", true,
         QStringLiteral("relative/state"), defaultState},
    };
    const QString log = QStringLiteral("LogFile-DareRoZI.txt");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.story);
        if (c.xdgState)
            qputenv("XDG_STATE_HOME", c.xdgState->toLocal8Bit());
        else
            qunsetenv("XDG_STATE_HOME");
        AppPaths::setStartedFromMenu(c.fromMenu);

        // The call makes the folder but is asked only for a path, so the check below is for the
        // folder and not for the file.
        const QString file = AppPaths::runFile(log);

        if (c.expectedFolder.isEmpty()) {
            EXPECT_EQ(file, log) << "relative: made in the current directory";
        } else {
            EXPECT_EQ(file, c.expectedFolder + QLatin1Char('/') + log);
            EXPECT_TRUE(QFileInfo(c.expectedFolder).isDir()) << "the folder is made when needed";
        }
    }
}

// QFileInfo also reports the current user's rights in separate flags. They are masked out, as a
// comparison with OwnerOnly would otherwise fail even for a correct folder.
QFile::Permissions permissionsOf(const QString &path) {
    return QFileInfo(path).permissions() & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                            QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                            QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
}

// Mode 0700: execute is included because a folder cannot be entered without it.
constexpr QFile::Permissions OwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// The log holds every byte the board sent: the state folder is made for the user alone, and
// the folders on the way too when they are missing.
TEST_F(AppPathsTest, TheStateFolderIsMadeForTheUserAlone) {
    AppPaths::setStartedFromMenu(true);
    // Neither fresh nor fresh/state exists yet, so the call has to make three levels, and each is
    // checked below.
    const QString base = root.filePath(QStringLiteral("fresh/state"));
    qputenv("XDG_STATE_HOME", base.toLocal8Bit());

    const QString file = AppPaths::runFile(QStringLiteral("LogFile-DareRoZI.txt"));

    EXPECT_EQ(file, base + QStringLiteral("/lumarek/LogFile-DareRoZI.txt"));
    EXPECT_EQ(permissionsOf(base + QStringLiteral("/lumarek")), OwnerOnly);
    EXPECT_EQ(permissionsOf(base), OwnerOnly);
    EXPECT_EQ(permissionsOf(root.filePath(QStringLiteral("fresh"))), OwnerOnly);
}

TEST_F(AppPathsTest, TheUsersOwnStateFolderMadeOpenEarlierIsMadePrivate) {
    AppPaths::setStartedFromMenu(true);
    const QString folder = home + QStringLiteral("/.local/state/lumarek");
    ASSERT_TRUE(QDir().mkpath(folder));
    // mkpath leaves the mode to the process's umask; setting 0755 explicitly makes sure that the
    // folder really starts out open to others.
    ASSERT_TRUE(QFile::setPermissions(folder, OwnerOnly | QFile::ReadGroup | QFile::ExeGroup |
                                                  QFile::ReadOther | QFile::ExeOther));

    // The path is not needed here; the call is made for its effect on the folder that already
    // exists.
    AppPaths::runFile(QStringLiteral("DataFile-DareRoZI.txt"));

    EXPECT_EQ(permissionsOf(folder), OwnerOnly);
}

// A state folder that someone else planted is never used: the program says why instead.
TEST_F(AppPathsTest, AStateFolderThatIsNotTheUsersOwnIsRefused) {
    AppPaths::setStartedFromMenu(true);
    const QString base = root.filePath(QStringLiteral("shared"));
    qputenv("XDG_STATE_HOME", base.toLocal8Bit());
    const QString folder = base + QStringLiteral("/lumarek");
    const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QDir().mkpath(base));

    struct Case {
        const char *story;
        // Puts the unwanted folder in place and returns whether that worked; false skips the case
        // instead of failing it.
        std::function<bool()> plant;
        const char *why;
    };
    const Case cases[] = {
        {"a symbolic link to another folder", [&] { return QFile::link(elsewhere, folder); },
         "is a symbolic link"},
        {"a folder of another user",
         [&] {
             // Only root can give a folder away; elsewhere the case cannot be set up.
             return QDir().mkdir(folder) &&
                    ::chown(QFile::encodeName(folder).constData(),
                            ::geteuid() == 0 ? 65534 : ::geteuid(), ::getegid()) == 0 &&
                    ::geteuid() == 0;
         },
         "belongs to another user"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.story);
        // Removing the link itself comes first: removeRecursively on a path that is still a link
        // could empty the folder it points to. For a real folder this call fails without effect
        // and the next one does the work.
        QFile::remove(folder);
        QDir(folder).removeRecursively();
        if (!c.plant()) {
            std::cout << "[   INFO   ] not set up here (needs root): " << c.story << "\n";
            continue;
        }
        try {
            AppPaths::runFile(QStringLiteral("LogFile-DareRoZI.txt"));
            // Reached only when runFile did not throw. It records a failure without throwing, so
            // the remaining checks and cases still run.
            ADD_FAILURE() << "the folder was used";
        } catch (const std::runtime_error &error) {
            EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QLatin1String(c.why)))
                << error.what();
            // The message must name the refused folder as well as the reason, so that the user can
            // find it.
            EXPECT_TRUE(QString::fromUtf8(error.what()).contains(folder)) << error.what();
        }
        // Nothing may have been written through the link into the folder behind it.
        EXPECT_TRUE(QDir(elsewhere).isEmpty());
    }
}

TEST_F(AppPathsTest, FirstStartOfAnInstalledCopyGivesTheUserACopyOfTheSample) {
    AppPaths::setProgramDir(makeInstalledTree() + QStringLiteral("/bin"));
    ASSERT_FALSE(QFileInfo::exists(userIni()));

    // iniFile() does more than name the path: on an installed copy without user settings, it also
    // puts the sample there. The assertion above makes sure that the file was not there before.
    const QString ini = AppPaths::iniFile();

    EXPECT_EQ(ini, userIni());
    EXPECT_EQ(readFile(ini), SampleIni.toUtf8());
    EXPECT_TRUE(QFileInfo(ini).isWritable());
    // Reads the copy through the settings class as well; the fallback 0000 differs from the
    // sample's 0x7A31, so a missing key cannot pass unnoticed.
    const IniFile settings(ini);
    EXPECT_EQ(settings.ReadString(QStringLiteral("Setup"), QStringLiteral("Rudu VeDo PID"),
                                  QStringLiteral("0000")),
              QStringLiteral("0x7A31"));
}

TEST_F(AppPathsTest, TheUsersOwnSettingsAreNeverReplacedByTheSample) {
    AppPaths::setProgramDir(makeInstalledTree() + QStringLiteral("/bin"));
    const QByteArray own = "[Setup]\nVendor ID=0x04D9\nRudu VeDo PID=0x1234\n";
    // Written before the first iniFile() call, with IDs that differ from the sample's, so an
    // overwrite would show in the comparison.
    writeFile(userIni(), own);

    EXPECT_EQ(readFile(AppPaths::iniFile()), own);
}

TEST_F(AppPathsTest, ChoosingAHexFolderInAnInstalledCopyWritesTheUsersSettings) {
    const QString prefix = makeInstalledTree();
    const QString bin = prefix + QStringLiteral("/bin");
    const QString xdg = root.filePath(QStringLiteral("fresh/xdg"));
    qputenv("XDG_CONFIG_HOME", xdg.toLocal8Bit());
    // As under /usr/bin: the user cannot write the program folder.
    QFile::setPermissions(bin, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                   QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    AppPaths::setProgramDir(bin);

    // Neither fresh nor fresh/xdg exists yet, so the folders have to be made before the setting
    // can be written.
    IniFile settings(AppPaths::iniFile());
    ASSERT_NO_THROW(settings.WriteString(QStringLiteral("Setup"), QStringLiteral("HEX File Dir"),
                                         QStringLiteral("/home/user/firmware/")));

    const QString written = xdg + QStringLiteral("/lumarek/Lumarek.INI");
    // A second object reads the file from disk, which shows that the value was stored and not just
    // held in memory by the first.
    const IniFile reread(written);
    EXPECT_EQ(reread.ReadString(QStringLiteral("Setup"), QStringLiteral("HEX File Dir"), {}),
              QStringLiteral("/home/user/firmware/"));
    EXPECT_EQ(reread.ReadString(QStringLiteral("Setup"), QStringLiteral("Vendor ID"), {}),
              QStringLiteral("0x1209"))
        << "the board's IDs of the sample stay in the user's file";
    // The new setting may appear only in the user's file: no INI beside the program, and the
    // shared sample unchanged.
    EXPECT_FALSE(QFileInfo::exists(bin + QStringLiteral("/Lumarek.INI")));
    EXPECT_EQ(readFile(prefix + QStringLiteral("/share/lumarek/Lumarek.INI")), SampleIni.toUtf8());
    // Gives the write permission back so that the temporary tree can be removed.
    QFile::setPermissions(bin, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(AppPathsTest, ACopyInAFolderTheUserCannotWriteKeepsItsSettingsInTheUsersFolder) {
    // Root passes the permission check whatever the mode, so the folder would count as writable
    // and the test would prove nothing.
    if (geteuid() == 0)
        GTEST_SKIP() << "root can write every folder";
    // There is no share/lumarek and no INI here, so the missing write permission is the only thing
    // that sets this folder apart from the plain, portable one tested above.
    const QString bin = root.filePath(QStringLiteral("opt/bin"));
    QDir().mkpath(bin);
    QFile::setPermissions(bin, QFile::ReadOwner | QFile::ExeOwner);
    AppPaths::setProgramDir(bin);

    EXPECT_TRUE(AppPaths::isInstalledCopy());
    EXPECT_EQ(AppPaths::iniFile(), userIni());
    // Only the folder is required: this tree holds no sample of its own to copy from.
    EXPECT_TRUE(QFileInfo(userIni()).absoluteDir().exists());
    // With no help page in the tree beside bin, the path falls back to the data folder fixed at
    // build time.
    EXPECT_EQ(AppPaths::helpFile(), QStringLiteral(LUMAREK_DATADIR "/Help.html"));
    QFile::setPermissions(bin, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace
