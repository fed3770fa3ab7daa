/*
 * Drives three small widgets, a slider, a two-state switch and a lamp, and compares what they
 * report with what was asked of them. The slider tests share a fixture that shows the widget and
 * logs its signals into one list, so a test can check their order as well as their number. The
 * switch tests count signals with spies or read the state after simulated clicks and keys. The
 * lamp needs no window and is checked through its getters alone.
 */
#include "app/ColorTrackBar.h"
#include "app/LedIndicator.h"
#include "app/OnOffSwitch.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The slider as the charger panels set it up, with every signal logged in order.
struct CurrentSlider : ::testing::Test {
    ColorTrackBar bar;
    // One list for both signals, because a spy for each could count them but not show which came
    // first.
    std::vector<std::string> events;

    void SetUp() override {
        bar.setMinimum(50);
        bar.setMaximum(250);
        // Set before the signals are connected, so the set-up leaves no entry; the click tests
        // compare the whole log.
        bar.setPosition(50);
        QObject::connect(&bar, &ColorTrackBar::positionChanged,
                         [this](int p) { events.push_back("position " + std::to_string(p)); });
        QObject::connect(&bar, &ColorTrackBar::mouseDown, [this](Qt::MouseButton b) {
            events.push_back(b == Qt::LeftButton ? "down left" : "down other");
        });
        bar.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    }
};

TEST_F(CurrentSlider, ReportsOnlyRealChangesInsideItsRange) {
    struct Case {
        int requested;
        int expected;
        bool reported;
    };
    // The rows form one sequence, each starting from the position the row before left. A request
    // outside 50..250 is dropped, not clamped: after 120, both 49 and 251 leave 120 and report
    // nothing, while the limits 250 and 50 are accepted.
    const Case cases[] = {
        {120, 120, true}, {120, 120, false}, {49, 120, false}, {251, 120, false},
        {-5, 120, false}, {250, 250, true},  {50, 50, true},   {50, 50, false},
    };
    for (const Case &c : cases) {
        events.clear();
        bar.setPosition(c.requested);
        EXPECT_EQ(bar.position(), c.expected) << "requested " << c.requested;
        EXPECT_EQ(events.size(), c.reported ? 1u : 0u) << "requested " << c.requested;
    }
}

TEST_F(CurrentSlider, ClickMovesToThePointBeforeReportingTheButton) {
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(bar.width() / 2, 1));
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(bar.width() / 2, 1));
    EXPECT_EQ(bar.position(), 250);
    EXPECT_EQ(events, (std::vector<std::string>{"position 250", "down left"}));
}

TEST_F(CurrentSlider, ClickOnTheCurrentPositionOnlyReportsTheButton) {
    // The lowest pixel row maps to 50, where the slider already stands, so no position entry may
    // come before the button.
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(bar.width() / 2, bar.height() - 1));
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(bar.width() / 2, bar.height() - 1));
    EXPECT_EQ(bar.position(), 50);
    EXPECT_EQ(events, (std::vector<std::string>{"down left"}));
}

TEST_F(CurrentSlider, OtherButtonsDoNotMoveIt) {
    // The same point at which a left click moves the slider to 250, so only the button makes the
    // difference.
    QTest::mousePress(&bar, Qt::RightButton, {}, QPoint(bar.width() / 2, 1));
    QTest::mouseRelease(&bar, Qt::RightButton, {}, QPoint(bar.width() / 2, 1));
    EXPECT_EQ(bar.position(), 50);
    EXPECT_EQ(events, (std::vector<std::string>{"down other"}));
}

TEST_F(CurrentSlider, DragFollowsTheMouseUpAndDown) {
    const int x = bar.width() / 2;
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(x, bar.height() - 1));
    QTest::mouseMove(&bar, QPoint(x, bar.height() / 2));
    const int middle = bar.position();
    QTest::mouseMove(&bar, QPoint(x, 0));
    const int top = bar.position();
    // Below the widget the drag has to clamp to 50. Dropping the value, as setPosition does with
    // 49, would leave the 250 of the move before.
    QTest::mouseMove(&bar, QPoint(x, bar.height() + 40));
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(x, bar.height() + 40));
    // Halfway is 50 + 200 / 2 = 150; the tolerance allows for pixel rounding.
    EXPECT_NEAR(middle, 150, 3);
    EXPECT_EQ(top, 250);
    EXPECT_EQ(bar.position(), 50);
}

TEST_F(CurrentSlider, KeysStepByOneAndPageByATenthOfTheRange) {
    struct Case {
        Qt::Key key;
        int expected;
    };
    // Also one sequence. A page is (250 - 50) / 10 = 20, so 51 goes to 71 and 70 to 50. The second
    // Down and the second PageUp push against a limit and change nothing.
    const Case cases[] = {{Qt::Key_Up, 51},       {Qt::Key_PageUp, 71}, {Qt::Key_Down, 70},
                          {Qt::Key_PageDown, 50}, {Qt::Key_Down, 50},   {Qt::Key_End, 250},
                          {Qt::Key_PageUp, 250},  {Qt::Key_Home, 50}};
    bar.setFocus();
    for (const Case &c : cases) {
        QTest::keyClick(&bar, c.key);
        EXPECT_EQ(bar.position(), c.expected) << "after key " << c.key;
    }
}

TEST(OnOffSwitch, SignalsOnlyWhenTheStateChanges) {
    OnOffSwitch sw;
    QSignalSpy on(&sw, &OnOffSwitch::switchedOn);
    QSignalSpy off(&sw, &OnOffSwitch::switchedOff);

    // A new switch is off, so this first call is no change either.
    sw.setOn(false);
    EXPECT_EQ(on.count() + off.count(), 0);
    sw.setOn(true);
    sw.setOn(true);
    EXPECT_TRUE(sw.isOn());
    EXPECT_EQ(on.count(), 1);
    sw.setOn(false);
    sw.setOn(false);
    EXPECT_FALSE(sw.isOn());
    EXPECT_EQ(off.count(), 1);
}

TEST(OnOffSwitch, ClickAndSpaceToggleIt) {
    OnOffSwitch sw;
    sw.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sw));
    QSignalSpy on(&sw, &OnOffSwitch::switchedOn);
    QSignalSpy off(&sw, &OnOffSwitch::switchedOff);

    QTest::mouseClick(&sw, Qt::LeftButton);
    EXPECT_TRUE(sw.isOn());
    QTest::mouseClick(&sw, Qt::RightButton);
    EXPECT_TRUE(sw.isOn());
    sw.setFocus();
    QTest::keyClick(&sw, Qt::Key_Space);
    EXPECT_FALSE(sw.isOn());
    EXPECT_EQ(on.count(), 1);
    EXPECT_EQ(off.count(), 1);
}

TEST(OnOffSwitch, ReleaseOutsideCancelsTheToggle) {
    OnOffSwitch sw;
    sw.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sw));
    QTest::mousePress(&sw, Qt::LeftButton, {}, QPoint(10, 10));
    // The release decides: 30 pixels beyond the right edge it must leave the switch off, although
    // the press was inside.
    QTest::mouseRelease(&sw, Qt::LeftButton, {}, QPoint(sw.width() + 30, 10));
    EXPECT_FALSE(sw.isOn());
}

TEST(LedIndicator, ShowsItsColourWhenLitAndSilverWhenDark) {
    struct Case {
        QColor onColor;
    };
    const Case cases[] = {{Qt::red}, {QColor(0x00, 0xff, 0x00)}, {Qt::blue}, {Qt::yellow}};
    for (const Case &c : cases) {
        LedIndicator led(c.onColor);
        EXPECT_FALSE(led.isLit());
        EXPECT_EQ(led.colorOn(), c.onColor);
        // The dark colour is the same for each case, so it does not depend on onColor.
        EXPECT_EQ(led.currentColor(), QColor(0xc0, 0xc0, 0xc0));
        led.setLit(true);
        EXPECT_EQ(led.currentColor(), c.onColor);
        led.setLit(false);
        EXPECT_EQ(led.currentColor(), QColor(0xc0, 0xc0, 0xc0));
    }
}

} // namespace
