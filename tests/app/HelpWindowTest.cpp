#include "app/AppPaths.h"
#include "app/HelpScreen.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The help page lies in the program folder, which is not the working directory; a page of
// the same name in the working directory must never be shown.
struct HelpWindow : ::testing::Test {
    QTemporaryDir programDir;
    TformHelp help;

    void SetUp() override {
        ASSERT_TRUE(programDir.isValid());
        ASSERT_NE(QDir::currentPath(), QDir(programDir.path()).absolutePath());
        AppPaths::setProgramDir(programDir.path());
        writePage(QDir::current().filePath("Help.html"), "from the working directory");
    }
    void TearDown() override { AppPaths::setProgramDir({}); }

    static void writePage(const QString &path, const QString &text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(("<html><body><h1>" + text + "</h1></body></html>").toUtf8());
    }
    void writeHelp(const QString &text) { writePage(programDir.filePath("Help.html"), text); }
    QString shown() const { return help.WebBrowser1->toPlainText().trimmed(); }
};

TEST_F(HelpWindow, LooksAsDesigned) {
    EXPECT_EQ(help.windowTitle(), "Help");
    EXPECT_EQ(help.size(), QSize(634, 452));
    EXPECT_FALSE(help.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(help.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(help.WebBrowser1->size(), QSize(634, 398));
    EXPECT_EQ(help.sbtnClose->size(), QSize(24, 24));
    EXPECT_TRUE(help.WebBrowser1->openExternalLinks());
}

TEST_F(HelpWindow, LoadsThePageFromTheProgramFolder) {
    writeHelp("Riva VuRa Ruvuzor help");
    help.showHelp();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&help));
    EXPECT_EQ(shown(), "Riva VuRa Ruvuzor help");
}

TEST_F(HelpWindow, ReloadsOnlyWhenItComesUpFromHidden) {
    writeHelp("first edition");
    help.showHelp();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&help));

    writeHelp("second edition");
    help.showHelp();
    EXPECT_TRUE(help.isVisible());
    EXPECT_EQ(shown(), "first edition");

    QTest::mouseClick(help.sbtnClose, Qt::LeftButton);
    EXPECT_FALSE(help.isVisible());
    help.showHelp();
    EXPECT_TRUE(help.isVisible());
    EXPECT_EQ(shown(), "second edition");
}

TEST_F(HelpWindow, MissingPageShowsPageNotFoundAndAReturningPageIsShown) {
    help.showHelp();
    EXPECT_TRUE(help.isVisible());
    EXPECT_TRUE(shown().startsWith("Page not found")) << shown().toStdString();
    EXPECT_TRUE(shown().contains(AppPaths::helpFile()));

    help.hide();
    writeHelp("back again");
    help.showHelp();
    EXPECT_EQ(shown(), "back again");
}

TEST_F(HelpWindow, EscapeHidesIt) {
    writeHelp("page");
    help.showHelp();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&help));
    QTest::keyClick(help.WebBrowser1, Qt::Key_Escape);
    EXPECT_FALSE(help.isVisible());
}

} // namespace
