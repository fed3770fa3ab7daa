/*
 * Drives the debug window the way its callers and its user do: text goes in through appendLine(),
 * comes back through lines() and the plain text of memoConsole, and is cleared by a double click
 * on the memo. Each test builds its own window, so no text carries over from one to the next. The
 * expectations turn on the single empty line a fresh memo holds, which shifts the appended lines
 * down by one until a double click removes it.
 */
#include "app/DebugWindow.h"

#include <QFontInfo>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(CommandWindow, LooksAsDesigned) {
    TformDebug window;
    EXPECT_EQ(window.windowTitle(), "Command Window");
    EXPECT_EQ(window.size(), QSize(379, 339));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(window.memoConsole->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(window.memoConsole->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_FALSE(window.memoConsole->isReadOnly());
    EXPECT_EQ(window.memoConsole->font().pixelSize(), 13);
    EXPECT_TRUE(window.memoConsole->font().bold());
}

TEST(CommandWindow, CollectsLinesWhileHiddenAndShowsThemAll) {
    TformDebug window;
    // The memo starts with one empty line, and the first message goes below it.
    EXPECT_EQ(window.lines(), QStringList{QString()});
    window.appendLine("Riva VuRA Ruvuzor plugged in");
    window.appendLine("");
    window.appendLine("Charger #1 is OFF");
    EXPECT_FALSE(window.isVisible());

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.lines(),
              (QStringList{"", "Riva VuRA Ruvuzor plugged in", "", "Charger #1 is OFF"}));
    EXPECT_EQ(window.memoConsole->toPlainText(),
              "\nRiva VuRA Ruvuzor plugged in\n\nCharger #1 is OFF");
}

TEST(CommandWindow, HasNoLineLimit) {
    TformDebug window;
    for (int i = 0; i < 5000; ++i)
        window.appendLine(QString::number(i));
    const QStringList lines = window.lines();
    // 5000 appended numbers plus the empty starting line make 5001, so number i stands at index i
    // + 1.
    ASSERT_EQ(lines.size(), 5001);
    EXPECT_EQ(lines.first(), "");
    EXPECT_EQ(lines[1], "0");
    EXPECT_EQ(lines.last(), "4999");
}

TEST(CommandWindow, DoubleClickClearsItAndTheNextLineComesFirst) {
    TformDebug window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // A text edit receives its mouse events through its viewport, so the double click goes there
    // and not to the memo itself.
    QTest::mouseDClick(window.memoConsole->viewport(), Qt::LeftButton);
    EXPECT_TRUE(window.lines().isEmpty());
    window.appendLine("Sent connection request");
    window.appendLine("Connection complete");

    QTest::mouseDClick(window.memoConsole->viewport(), Qt::LeftButton);
    EXPECT_TRUE(window.lines().isEmpty());
    EXPECT_TRUE(window.memoConsole->toPlainText().isEmpty());

    window.appendLine("ACK Received");
    EXPECT_EQ(window.lines(), QStringList{"ACK Received"});
}

} // namespace
