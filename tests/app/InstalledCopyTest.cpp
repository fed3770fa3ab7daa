/*
 * Runs the whole program from a temporary tree laid out like an installed package, with the sample
 * settings and help page in the data folder and none beside the program. The fixture redirects the
 * program folder and XDG_CONFIG_HOME into that tree, so settings written by a test land there. One
 * test follows a first start, the other a restart that must find what the first run saved.
 */
#include "MainHarness.h"
#include "settings/AppPaths.h"
#include "settings/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace main_test {
namespace {

// A file that cannot be opened reads as empty.
QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// lumarek as the package installs it, met by a user for the first time: no INI beside the
// program, the shipped sample and help page in the data folder, no settings of the user's.
class InstalledCopyTest : public MainWindowTest {
  protected:
    void SetUp() override {
        // Runs first because it sets a program folder of its own, which the call at the end of
        // this method replaces.
        MainWindowTest::SetUp();
        ASSERT_TRUE(tree.isValid());
        bin = tree.filePath(QStringLiteral("usr/bin"));
        data = tree.filePath(QStringLiteral("usr/share/lumarek"));
        QDir().mkpath(bin);
        QDir().mkpath(data);
        ASSERT_TRUE(QFile::copy(QStringLiteral(LUMAREK_SOURCE_DIR "/packaging/Lumarek.INI"),
                                data + QStringLiteral("/Lumarek.INI")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(LUMAREK_SOURCE_DIR "/resources/Help.html"),
                                data + QStringLiteral("/Help.html")));
        // Kept in an optional so that TearDown() can tell a variable that was unset from one that
        // was set but empty.
        if (qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
            savedXdg = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", tree.filePath(QStringLiteral("config")).toLocal8Bit());
        AppPaths::setProgramDir(bin);
    }
    void TearDown() override {
        // Takes the windows down while the variable still points into the tree; only then is the
        // old value put back.
        MainWindowTest::TearDown();
        if (savedXdg)
            qputenv("XDG_CONFIG_HOME", *savedXdg);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }

    QString userIni() const { return tree.filePath(QStringLiteral("config/lumarek/Lumarek.INI")); }

    QTemporaryDir tree;
    QString bin;
    QString data;
    std::optional<QByteArray> savedXdg;
};

TEST_F(InstalledCopyTest, FirstStartConnectsTheSamplesBoardAndTheHexFolderGoesToTheUsersSettings) {
    startProgram();
    ASSERT_TRUE(connectBoard()) << "the sample's IDs are those of the virtual board";
    // The first start copies the sample to the user's settings byte for byte.
    EXPECT_EQ(readFile(userIni()), readFile(data + QStringLiteral("/Lumarek.INI")));

    const QString firmware = tree.filePath(QStringLiteral("firmware/"));
    ASSERT_NO_THROW(main()->WriteHEXFileDir(firmware));

    const IniFile settings(userIni());
    EXPECT_EQ(settings.ReadString(QStringLiteral("Setup"), QStringLiteral("HEX File Dir"), {}),
              firmware);
    // Storing the folder must leave the copied keys as they were.
    EXPECT_EQ(settings.ReadString(QStringLiteral("Setup"), QStringLiteral("Rudu VeDo PID"), {}),
              QStringLiteral("0x7A31"));
    EXPECT_FALSE(QFileInfo::exists(bin + QStringLiteral("/Lumarek.INI")));
    EXPECT_EQ(AppPaths::helpFile(), data + QStringLiteral("/Help.html"));
}

TEST_F(InstalledCopyTest, TheNextStartOpensTheFileDialogInTheFolderChosenBefore) {
    startProgram(false);
    const QString firmware = tree.filePath(QStringLiteral("firmware/"));
    main()->WriteHEXFileDir(firmware);
    // Ends the first run, windows before bench, because the windows were created on the bench's
    // controller.
    windows.reset();
    bench.reset();

    startProgram(false);

    EXPECT_EQ(main()->HexFileDir, firmware);
}

} // namespace
} // namespace main_test
