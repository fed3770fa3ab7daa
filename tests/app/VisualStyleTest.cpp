#include "app/VisualStyle.h"
#include "app/CurrentWarning.h"
#include "app/DebugWindow.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct CyanDusk : ::testing::Test {
    void TearDown() override {
        qApp->setStyleSheet({});
        QApplication::setPalette(QApplication::style()->standardPalette());
    }
};

TEST_F(CyanDusk, AppliesFusionWithTheStyleSheet) {
    QString error = "untouched";
    ASSERT_TRUE(applyVisualStyle(*qApp, &error));
    EXPECT_EQ(error, "untouched");
    const QString sheet = qApp->styleSheet();
    EXPECT_TRUE(sheet.contains("QGroupBox"));
    EXPECT_TRUE(sheet.contains("QStatusBar"));
    // While a sheet is set the application style is the sheet's wrapper around Fusion.
    qApp->setStyleSheet({});
    EXPECT_EQ(QApplication::style()->name().toLower(), "fusion");
}

TEST_F(CyanDusk, LeavesTheWarningItsOwnColours) {
    ASSERT_TRUE(applyVisualStyle(*qApp, nullptr));
    TformCurrentWarning warning;
    warning.ensurePolished();
    warning.memoWarning->ensurePolished();
    const QPalette palette = warning.memoWarning->palette();
    EXPECT_EQ(palette.color(QPalette::Base), QColor(0xa6, 0xca, 0xf0));
    EXPECT_EQ(palette.color(QPalette::Text), QColor(0xff, 0x00, 0x00));
    EXPECT_TRUE(warning.memoWarning->font().bold());
}

// Windows set their font first and add their controls afterwards; the look must not cut
// the controls off from the window's font.
TEST_F(CyanDusk, ControlsKeepTheFontOfTheirWindow) {
    ASSERT_TRUE(applyVisualStyle(*qApp, nullptr));
    TformDebug window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.memoConsole->font().pixelSize(), 13);
    EXPECT_TRUE(window.memoConsole->font().bold());
}

} // namespace
