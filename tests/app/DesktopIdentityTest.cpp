#include "app/DesktopIdentity.h"
#include "settings/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString AppId = QStringLiteral("io.github.lumarek.Lumarek");

// The name the program gives the desktop is the one of the entry the package installs, so the
// task bar shows the menu entry's name and icon for its windows.
TEST(DesktopIdentity, NamesTheShippedDesktopEntry) {
    applyDesktopIdentity();
    const QString entry = QStringLiteral(LUMAREK_SOURCE_DIR "/packaging/") +
                          QGuiApplication::desktopFileName() + QStringLiteral(".desktop");
    EXPECT_TRUE(QFileInfo::exists(entry)) << entry.toStdString();
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The newlines on both sides make this match a whole line, so a longer icon name does not
    // pass.
    EXPECT_TRUE(file.readAll().contains(QStringLiteral("\nIcon=%1\n").arg(AppId).toUtf8()));
}

TEST(DesktopIdentity, AnInstalledCopyWithoutAnIconThemeTakesItsOwnPictures) {
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    QDir().mkpath(prefix.filePath(QStringLiteral("bin")));
    QDir().mkpath(prefix.filePath(QStringLiteral("share/lumarek")));
    for (const int size : {16, 48, 256}) {
        const QString folder =
            prefix.filePath(QStringLiteral("share/icons/hicolor/%1x%1/apps").arg(size));
        QDir().mkpath(folder);
        QImage picture(size, size, QImage::Format_ARGB32);
        picture.fill(Qt::cyan);
        ASSERT_TRUE(picture.save(folder + QLatin1Char('/') + AppId + QStringLiteral(".png")));
    }
    AppPaths::setProgramDir(prefix.filePath(QStringLiteral("bin")));
    // Cleared first, so that the sizes counted below can come only from the call under test: one
    // for each picture written, 16, 48 and 256.
    QGuiApplication::setWindowIcon(QIcon());

    applyDesktopIdentity();

    EXPECT_EQ(QGuiApplication::windowIcon().availableSizes().size(), 3);
    AppPaths::setProgramDir(QString());
    QGuiApplication::setWindowIcon(QIcon());
}

} // namespace

namespace {

// Qt appends the application display name to every window's caption ("Enter Charge Cu…"), so
// none is set; the application title stays the message boxes' caption.
TEST(DesktopIdentity, WindowCaptionsGetNoApplicationNameAppended) {
    applyApplicationIdentity();
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("lumarek"));
    EXPECT_EQ(applicationTitle(), QStringLiteral("Vera DuRa Dadadev Orivozu"));
}

} // namespace
