/*
 * Checks the help window against pages written into a temporary program folder: which page it
 * loads, when it reloads, where it opens and how it answers Tab and Escape. The HelpWindow fixture
 * points AppPaths at its folder before the test body runs, so a test writes Help.html first and
 * calls showHelp() second. The placement test does without the fixture, since only the window
 * frames count there. The contrast test copies the shipped page, applies the visual style and
 * walks the loaded document fragment by fragment, using luminance() and contrast() to judge each
 * piece of text.
 */
#include "app/HelpScreen.h"
#include "app/VisualStyle.h"
#include "settings/AppPaths.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextTable>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// The help page lies in the program folder, which is not the working directory; a page of
// the same name in the working directory must never be shown.
struct HelpWindow : ::testing::Test {
    // Declared before the window, so the folder outlives it.
    QTemporaryDir programDir;
    // Constructed before SetUp() names the program folder, so the tests pass only if the page's
    // path is looked up when the window is shown.
    TformHelp help;

    void SetUp() override {
        ASSERT_TRUE(programDir.isValid());
        // If both folders were the same, the decoy page and the real one would be one file and the
        // tests would prove nothing.
        ASSERT_NE(QDir::currentPath(), QDir(programDir.path()).absolutePath());
        AppPaths::setProgramDir(programDir.path());
        // The decoy has a text of its own, so a window that resolved the bare name against the
        // working directory would fail the comparisons with shown().
        writePage(QDir::current().filePath("Help.html"), "from the working directory");
    }
    // The program folder is state shared by the whole process, so it is reset for the tests that
    // follow.
    void TearDown() override { AppPaths::setProgramDir({}); }

    // Replaces a page that is already there. The text goes into the HTML unescaped, so it must
    // hold no markup characters. The assertion leaves only this function, not the test that called
    // it.
    static void writePage(const QString &path, const QString &text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(("<html><body><h1>" + text + "</h1></body></html>").toUtf8());
    }
    void writeHelp(const QString &text) { writePage(programDir.filePath("Help.html"), text); }
    // Plain text without the tags, so it equals the string handed to writeHelp().
    QString shown() const { return help.WebBrowser1->toPlainText().trimmed(); }
};

TEST_F(HelpWindow, LooksAsDesigned) {
    EXPECT_EQ(help.windowTitle(), "Help");
    EXPECT_EQ(help.size(), QSize(634, 452));
    // Without a close button in the title bar, the window's own sbtnClose and the Escape key are
    // the ways out that these tests exercise.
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

// A call to showHelp() on a visible window leaves the page as it was; hiding the window is what
// makes the next call read the file again.
TEST_F(HelpWindow, ReloadsOnlyWhenItComesUpFromHidden) {
    writeHelp("first edition");
    help.showHelp();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&help));

    // The file changes while the window is up, so the old text below shows that nothing was
    // reloaded.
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

// No page is written at first, while the decoy lies in the working directory, so this also shows
// that there is no fallback to it.
TEST_F(HelpWindow, MissingPageShowsPageNotFoundAndAReturningPageIsShown) {
    help.showHelp();
    EXPECT_TRUE(help.isVisible());
    EXPECT_TRUE(shown().startsWith("Page not found")) << shown().toStdString();
    // The message names the full path that was tried.
    EXPECT_TRUE(shown().contains(AppPaths::helpFile()));

    // The window has to be hidden first, because a visible one keeps its page.
    help.hide();
    writeHelp("back again");
    help.showHelp();
    EXPECT_EQ(shown(), "back again");
}

TEST_F(HelpWindow, OpensWithThePageFocused) {
    writeHelp("focused");
    help.showHelp();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&help));
    // Asks the window for its own focus child, which does not depend on the desktop making the
    // window active.
    EXPECT_EQ(help.focusWidget(), help.WebBrowser1);
}

// Tab moves from link to link; the page's description names the link, so a screen reader
// hears a link as one.
TEST_F(HelpWindow, TabToALinkNamesItAsALinkToAScreenReader) {
    // Written by hand because writeHelp() puts its text in a heading and this test needs links.
    QFile file(programDir.filePath("Help.html"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("<html><body><p><a href=\"#keys\">Keys</a> and "
               "<a href=\"https://example.org/board\">the board's page</a></p>"
               "<h2><a name=\"keys\"></a>Keys</h2></body></html>");
    // Closed here because the file object lives until the end of the test, and the page must be on
    // disk before showHelp() reads it.
    file.close();
    help.showHelp();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&help));
    QAccessibleInterface *page = QAccessible::queryAccessibleInterface(help.WebBrowser1);
    // No link is selected yet, so there is nothing to name.
    EXPECT_EQ(page->text(QAccessible::Description), QString());

    QTest::keyClick(help.WebBrowser1, Qt::Key_Tab);
    // Lets events posted by the key press run before the description is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(page->text(QAccessible::Description), QStringLiteral("Keys, link"));
    QTest::keyClick(help.WebBrowser1, Qt::Key_Tab);
    QCoreApplication::processEvents();
    EXPECT_EQ(page->text(QAccessible::Description),
              QStringLiteral("the board's page, link to example.org"));
}

// Over a main window at any corner of the screen, the help window opens wholly on the screen.
TEST(HelpWindowPlacement, OpensWhollyOnTheScreenWhereverTheMainWindowIs) {
    QWidget mainWindow;
    mainWindow.setFixedSize(526, 271);
    mainWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
    const QRect area = mainWindow.screen()->availableGeometry();
    // The corner points are one pixel short of the edge, since QRect's right and bottom are the
    // last pixels inside. On a 1920x1080 area at the origin, bottomRight() is (1919,1079), the
    // window moves to (1393,808), and without a frame it ends at (1918,1078).
    const QPoint corners[] = {area.topLeft(), area.bottomRight() - QPoint(526, 271),
                              QPoint(area.left(), area.bottom() - 271),
                              QPoint(area.right() - 526, area.top())};
    // Where it fits, it opens centred over the main window.
    mainWindow.move(area.center() - QPoint(263, 135));
    {
        TformHelp help(&mainWindow);
        help.showHelp();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&help));
        // Two pixels leave room for rounding by one in each direction when sizes are halved.
        EXPECT_LE(
            (help.frameGeometry().center() - mainWindow.frameGeometry().center()).manhattanLength(),
            2);
    }
    for (const QPoint &corner : corners) {
        mainWindow.move(corner);
        // A new help window for each corner, so no position is carried over from the corner
        // before.
        TformHelp help(&mainWindow);
        help.showHelp();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&help));
        EXPECT_TRUE(area.contains(help.frameGeometry()))
            << "main window at " << corner.x() << "," << corner.y() << ": help at "
            << help.frameGeometry().x() << "," << help.frameGeometry().y() << " size "
            << help.frameGeometry().width() << "x" << help.frameGeometry().height() << " area "
            << area.width() << "x" << area.height();
    }
}

// The key goes to the browser, which has the focus, and must still reach the window.
TEST_F(HelpWindow, EscapeHidesIt) {
    writeHelp("page");
    help.showHelp();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&help));
    QTest::keyClick(help.WebBrowser1, Qt::Key_Escape);
    EXPECT_FALSE(help.isVisible());
}

// Relative luminance and contrast ratio as the web's accessibility guidelines define them.
double luminance(const QColor &colour) {
    const auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so white gives 1 and black gives 0.
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

// The lighter colour goes on top, so the order of the arguments does not matter. Black on white
// gives 1.05 / 0.05 = 21, and two equal colours give 1.
double contrast(const QColor &a, const QColor &b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The shipped page in the program's own look: every piece of text, links included, stands
// out from what lies behind it (its own background, its paragraph's, its table cell's, or
// the page's) by at least 4.5:1.
struct HelpPage : ::testing::Test {
    // The style applies to the whole application. TearDown() runs after a failed assertion too, so
    // later tests do not inherit the style.
    void TearDown() override {
        removeVisualStyle(*qApp);
        AppPaths::setProgramDir({});
    }
};

TEST_F(HelpPage, EveryTextReachesAContrastOfFourAndAHalfToOne) {
    QTemporaryDir programDir;
    ASSERT_TRUE(programDir.isValid());
    ASSERT_TRUE(QFile::copy(QStringLiteral(LUMAREK_SOURCE_DIR "/resources/Help.html"),
                            programDir.filePath("Help.html")));
    AppPaths::setProgramDir(programDir.path());
    ASSERT_TRUE(applyVisualStyle(*qApp, nullptr));
    {
        // Created after the style is applied, and destroyed at the end of this block before
        // TearDown() removes the style.
        TformHelp help;
        help.showHelp();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&help));
        QTextBrowser *page = help.WebBrowser1;
        // What is painted behind text that has no background of its own.
        const QColor paper = page->viewport()->grab().toImage().pixelColor(1, 1);
        const QColor ink = page->palette().color(QPalette::Text);

        // Failures are collected rather than asserted one by one, so a single run lists every bad
        // piece of text.
        QStringList failures;
        int links = 0;
        for (QTextBlock block = page->document()->begin(); block.isValid(); block = block.next()) {
            QColor behind = paper;
            QTextCursor at(block);
            if (QTextTable *table = at.currentTable()) {
                const QBrush cell = table->cellAt(at).format().background();
                if (cell.style() != Qt::NoBrush)
                    behind = cell.color();
            }
            // Checked after the table cell, so a paragraph's background wins over its cell's; a
            // fragment's own background, further down, wins over both.
            if (block.blockFormat().background().style() != Qt::NoBrush)
                behind = block.blockFormat().background().color();
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                // Blank fragments show no ink, so their colours do not matter.
                if (fragment.text().trimmed().isEmpty())
                    continue;
                const QTextCharFormat format = fragment.charFormat();
                const QColor fore =
                    format.foreground().style() != Qt::NoBrush ? format.foreground().color() : ink;
                const QColor back = format.background().style() != Qt::NoBrush
                                        ? format.background().color()
                                        : behind;
                // A named target such as the one the in-page links jump to is an anchor as well,
                // but without an address, so it is not counted.
                if (format.isAnchor() && !format.anchorHref().isEmpty())
                    ++links;
                const double ratio = contrast(fore, back);
                if (ratio < 4.5)
                    failures << QStringLiteral("\"%1\" %2 on %3: %4:1")
                                    .arg(fragment.text().left(40), fore.name(), back.name())
                                    .arg(ratio, 0, 'f', 2);
            }
        }
        // Guards against an empty success: a page that failed to load would give no contrast
        // failures, but no links either.
        EXPECT_GT(links, 10);
        EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
    }
}

} // namespace
