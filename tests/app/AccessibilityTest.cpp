// The program as a screen reader and a keyboard-only user meet it: every control says what it
// is through Qt's accessibility interfaces, every window is worked with the keyboard, and the
// focus is always visible.

#include "MainHarness.h"

#include "app/ColorTrackBar.h"
#include "app/CurrentWarning.h"
#include "app/DebugWindow.h"
#include "app/EnterCurrent.h"
#include "app/HelpScreen.h"
#include "app/LedIndicator.h"
#include "app/OnOffSwitch.h"
#include "app/VisualStyle.h"
#include "link/BoardCommands.h"
#include "sim/VirtualBoard.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>

using namespace main_test;

namespace {

// Gives null when Qt has no interface for the object. Qt owns the interface, so callers must not
// delete it.
QAccessibleInterface *reader(QObject *object) {
    return QAccessible::queryAccessibleInterface(object);
}

// A missing interface gives an empty name, so a test fails on the comparison instead of crashing
// on a null pointer.
QString nameOf(QObject *object) {
    QAccessibleInterface *face = reader(object);
    return face ? face->text(QAccessible::Name) : QString();
}

QString valueOf(QObject *object) {
    QAccessibleInterface *face = reader(object);
    return face ? face->text(QAccessible::Value) : QString();
}

// The own widgets on their own, as a screen reader queries them.
TEST(OwnWidgetsAccessibility, TheSwitchIsACheckBoxThatIsCheckedWhileOn) {
    OnOffSwitch onOff;
    onOff.setAccessibleName(QStringLiteral("Charger #1 power"));
    QAccessibleInterface *face = reader(&onOff);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::CheckBox);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Charger #1 power"));
    EXPECT_TRUE(face->state().checkable);
    EXPECT_TRUE(face->state().focusable);
    EXPECT_FALSE(face->state().checked);
    EXPECT_EQ(face->text(QAccessible::Value), QStringLiteral("off"));

    onOff.setOn(true);
    // The interface fetched before the change is used again on purpose: it has to read the
    // switch's present state, not a copy taken when it was made.
    EXPECT_TRUE(face->state().checked);
    EXPECT_EQ(face->text(QAccessible::Value), QStringLiteral("on"));

    // The reader's toggle works the switch as the user's click does.
    QAccessibleActionInterface *actions = face->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    // Set up after setOn(true), so it counts just the toggle below. The single signal shows that
    // the reader's action also notifies listeners and does not merely change the drawn state.
    QSignalSpy off(&onOff, &OnOffSwitch::switchedOff);
    actions->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(onOff.isOn());
    EXPECT_EQ(off.count(), 1);
    EXPECT_FALSE(face->state().checked);
}

TEST(OwnWidgetsAccessibility, TheSliderIsASliderWithItsCurrentAsValue) {
    ColorTrackBar bar;
    bar.setMinimum(50);
    bar.setMaximum(250);
    bar.setPosition(120);
    bar.setValueSuffix(QStringLiteral(" mA"));
    bar.setAccessibleName(QStringLiteral("Charger #2 current"));
    QAccessibleInterface *face = reader(&bar);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Slider);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Charger #2 current"));
    EXPECT_EQ(face->text(QAccessible::Value), QStringLiteral("120 mA"));
    QAccessibleValueInterface *value = face->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->currentValue().toInt(), 120);
    EXPECT_EQ(value->minimumValue().toInt(), 50);
    EXPECT_EQ(value->maximumValue().toInt(), 250);
    EXPECT_EQ(value->minimumStepSize().toInt(), 1);

    // A value set by the reader is the user's move, clamped to the range.
    QSignalSpy stepped(&bar, &ColorTrackBar::steppedByUser);
    value->setCurrentValue(300);
    EXPECT_EQ(bar.position(), 250);
    EXPECT_EQ(stepped.count(), 1);
    EXPECT_EQ(face->text(QAccessible::Value), QStringLiteral("250 mA"));

    // A current entered beyond the slider's range is what the reader hears; the slider stays.
    bar.setShownValue(500);
    EXPECT_EQ(bar.position(), 250);
    EXPECT_EQ(value->currentValue().toInt(), 500);
    EXPECT_EQ(value->maximumValue().toInt(), 500);
    EXPECT_EQ(face->text(QAccessible::Value), QStringLiteral("500 mA"));
}

// AT-SPI has no role for Qt's indicator and carries no text value: the lamp is a label whose
// description says whether it is lit (tests/atspi reads it through AT-SPI itself).
TEST(OwnWidgetsAccessibility, TheLampIsALabelWhoseDescriptionSaysWhetherItIsLit) {
    LedIndicator led(Qt::blue);
    led.setAccessibleName(QStringLiteral("Charger #1 Charging"));
    QAccessibleInterface *face = reader(&led);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::StaticText);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Charger #1 Charging"));
    EXPECT_EQ(face->text(QAccessible::Description), QStringLiteral("dark"));
    EXPECT_EQ(face->text(QAccessible::Value), QStringLiteral("dark"));
    led.setLit(true);
    EXPECT_EQ(face->text(QAccessible::Description), QStringLiteral("lit"));
    EXPECT_EQ(face->text(QAccessible::Value), QStringLiteral("lit"));
}

class AccessibilityTest : public MainWindowTest {
  protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // The INI is written here but the program is not started; each test calls startProgram
        // itself, with the file already in place.
        writeIni(boardIni());
    }

    // The upgrade window is held through a type that needs a cast to QWidget. The cast gives null
    // if the object is no widget, so callers check each entry before using it.
    QList<QWidget *> programWindows() const {
        return {main(),
                windows->formDebug,
                windows->formCurrentWarning,
                windows->formEnterCurrent,
                windows->formHelp,
                dynamic_cast<QWidget *>(windows->formPICUpgrade)};
    }

    // Presses Tab from the focus widget n times and lists where the focus went.
    QList<QWidget *> tabThrough(QWidget *window, int n) {
        QList<QWidget *> visited;
        for (int i = 0; i < n; ++i) {
            // The focus widget is looked up anew for each press, so a key goes to where the last
            // one led; with no focus at all it goes to the window. The starting widget is not
            // listed, and an entry is null if a press left nothing focused.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window,
                            Qt::Key_Tab);
            visited << QApplication::focusWidget();
        }
        return visited;
    }
};

TEST_F(AccessibilityTest, EachPanelsControlsNameTheirChargerAndSayTheirState) {
    startProgram(true);
    ASSERT_TRUE(connectBoard());

    struct Panel {
        int number;
        ColorTrackBar *slider;
        OnOffSwitch *onOff;
        QGroupBox *status;
        LedIndicator *charging;
        LedIndicator *shutdown;
        QPushButton *enter;
        QPushButton *store;
    };
    const Panel panels[] = {
        {1, main()->trkbarChg1, main()->switchChg1State, main()->gboxChg1Status,
         main()->ledChg1Charging, main()->ledChg1Shutdown, main()->btnEnterChg1Amps,
         main()->btnStoreChg1Amps},
        {2, main()->trkbarChg2, main()->switchChg2State, main()->gboxChg2Status,
         main()->ledChg2Charging, main()->ledChg2Shutdown, main()->btnEnterChg2Amps,
         main()->btnStoreChg2Amps},
    };
    for (const Panel &p : panels) {
        SCOPED_TRACE(p.number);
        const QString charger = QStringLiteral("Charger #%1").arg(p.number);
        EXPECT_EQ(nameOf(p.slider), charger + QStringLiteral(" current in mA"));
        EXPECT_EQ(valueOf(p.slider), QStringLiteral("50 mA"));
        EXPECT_EQ(nameOf(p.onOff), charger + QStringLiteral(" power"));
        EXPECT_FALSE(reader(p.onOff)->state().checked);
        EXPECT_EQ(nameOf(p.enter), QStringLiteral("Enter Current for ") + charger);
        EXPECT_EQ(nameOf(p.store), QStringLiteral("Store Current for ") + charger);
        EXPECT_EQ(nameOf(p.charging), charger + QStringLiteral(" Charging"));
        EXPECT_EQ(nameOf(p.status), charger + QStringLiteral(" status: Shutdown"));
        EXPECT_EQ(valueOf(p.shutdown), QStringLiteral("lit"));

        QTest::mouseClick(p.onOff, Qt::LeftButton);
        EXPECT_TRUE(reader(p.onOff)->state().checked);
        ASSERT_TRUE(waitFor([&] { return p.charging->isLit(); }, 5000));
        EXPECT_EQ(nameOf(p.status), charger + QStringLiteral(" status: Charging"));
        EXPECT_EQ(valueOf(p.charging), QStringLiteral("lit"));
        EXPECT_EQ(valueOf(p.shutdown), QStringLiteral("dark"));

        // A current set by the screen reader switches the charger off, as any move does.
        reader(p.slider)->valueInterface()->setCurrentValue(150);
        EXPECT_EQ(valueOf(p.slider), QStringLiteral("150 mA"));
        EXPECT_FALSE(p.onOff->isOn());
        EXPECT_FALSE(reader(p.onOff)->state().checked);
        ASSERT_TRUE(waitFor([&] { return p.shutdown->isLit(); }, 5000));
        EXPECT_EQ(nameOf(p.status), charger + QStringLiteral(" status: Shutdown"));
    }
}

// Every control a user can reach or read has a name and a role in every window of the
// program, the firmware upgrade window's picture-only tool buttons included.
TEST_F(AccessibilityTest, EveryControlOfEveryWindowHasANameAndARole) {
    startProgram(false);
    for (QWidget *window : programWindows()) {
        // Stops the test on a null entry, because the window is dereferenced right below.
        ASSERT_NE(window, nullptr);
        EXPECT_FALSE(nameOf(window).isEmpty()) << window->objectName().toStdString();
        for (QWidget *control : window->findChildren<QWidget *>()) {
            // Tests the Tab bit alone, which strong and wheel focus also contain. A control that
            // takes focus by click only does not count as reachable.
            const bool reachable = control->focusPolicy() & Qt::TabFocus;
            const bool ownWidget = qobject_cast<LedIndicator *>(control) ||
                                   qobject_cast<OnOffSwitch *>(control) ||
                                   qobject_cast<ColorTrackBar *>(control);
            // Buttons are kept even when Tab does not reach them, which brings in tool buttons,
            // and the three own widgets are kept whatever their focus policy.
            if (!reachable && !ownWidget && !qobject_cast<QAbstractButton *>(control))
                continue;
            // Asks whether the control would show if its window did. With isVisible(), the
            // controls of a window that is not open would all be skipped.
            if (!control->isVisibleTo(window))
                continue;
            // Inner parts (a text view's viewport and scroll bars, a spin box's editor, a menu
            // bar's overflow button) are read as part of their control.
            QWidget *owner = control->parentWidget();
            if (owner &&
                (owner->inherits("QAbstractScrollArea") || owner->inherits("QAbstractSpinBox") ||
                 owner->inherits("QMenuBar") || owner->focusProxy() == control))
                continue;
            // The scroll bars of a scroll area sit in a small container widget, so their parent is
            // not the area itself and the check above does not catch them.
            if (control->inherits("QScrollBar"))
                continue;
            // Names window, control and class, because one loop covers many controls and an object
            // name may be empty.
            const std::string where =
                (window->objectName() + QStringLiteral(" / ") + control->objectName() +
                 QStringLiteral(" (") + QString::fromLatin1(control->metaObject()->className()) +
                 QStringLiteral(")"))
                    .toStdString();
            QAccessibleInterface *face = reader(control);
            ASSERT_NE(face, nullptr) << where;
            EXPECT_FALSE(face->text(QAccessible::Name).trimmed().isEmpty()) << where;
            EXPECT_NE(face->role(), QAccessible::NoRole) << where;
            // Client is what Qt reports for a plain widget without a role of its own, so it tells
            // a listener no more than having none.
            EXPECT_NE(face->role(), QAccessible::Client) << where;
        }
    }
}

TEST_F(AccessibilityTest, TabGoesThroughTheLeftPanelThenTheRightAndAround) {
    startProgram(false);
    main()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main()));
    main()->trkbarChg1->setFocus();
    const QList<QWidget *> expected = {main()->switchChg1State,  main()->btnEnterChg1Amps,
                                       main()->btnStoreChg1Amps, main()->trkbarChg2,
                                       main()->switchChg2State,  main()->btnEnterChg2Amps,
                                       main()->btnStoreChg2Amps, main()->trkbarChg1};
    EXPECT_EQ(tabThrough(main(), int(expected.size())), expected);
}

TEST_F(AccessibilityTest, TheMainWindowIsWorkedWithTheKeyboardAlone) {
    startProgram(true);
    ASSERT_TRUE(connectBoard());
    main()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main()));
    main()->timerInterval.stop();
    runFor(300);
    board()->clearReceivedCommands();

    // Tab to the switch of Charger #2, Space turns it on; Shift+Tab back to its slider, End.
    main()->btnStoreChg1Amps->setFocus();
    tabThrough(main(), 2);
    ASSERT_EQ(QApplication::focusWidget(), main()->switchChg2State);
    QTest::keyClick(main()->switchChg2State, Qt::Key_Space);
    EXPECT_TRUE(main()->switchChg2State->isOn());
    QTest::keyClick(main()->switchChg2State, Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), main()->trkbarChg2);
    QTest::keyClick(main()->trkbarChg2, Qt::Key_End);
    EXPECT_EQ(main()->labelChg2Current->text(), QStringLiteral("250mA"));
    EXPECT_FALSE(main()->switchChg2State->isOn());
    runFor(300);
    QList<uint8_t> codes;
    for (const ReceivedCommand &command : boardCommands())
        codes << command.code;
    EXPECT_EQ(codes,
              (QList<uint8_t>{cmdSetChargerCurrent, cmdSetChargerPower, cmdSetChargerPower}));
    EXPECT_FALSE(board()->charger(1).powered);
}

// Whichever control has the focus looks different from the same control without it, in the
// program's own look.
TEST_F(AccessibilityTest, TheFocusIsVisibleOnEveryControlOfTheMainWindow) {
    ASSERT_TRUE(applyVisualStyle(*qApp, nullptr));
    struct PlainLookAfterwards {
        ~PlainLookAfterwards() { removeVisualStyle(*qApp); }
    } plainLookAfterwards;
    startProgram(false);
    main()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main()));
    const QList<QWidget *> controls = {main()->trkbarChg1,       main()->switchChg1State,
                                       main()->btnEnterChg1Amps, main()->btnStoreChg1Amps,
                                       main()->trkbarChg2,       main()->switchChg2State,
                                       main()->btnEnterChg2Amps, main()->btnStoreChg2Amps};
    for (QWidget *control : controls) {
        SCOPED_TRACE(control->objectName().toStdString());
        main()->setFocus();
        QApplication::processEvents();
        const QImage without = control->grab().toImage();
        control->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(control->hasFocus());
        EXPECT_NE(control->grab().toImage(), without);
    }
}

} // namespace

namespace {

// After "Enter Current" with 500 the label reads 500mA and the slider stays where it was; the
// reader hears the 500 mA.
TEST_F(AccessibilityTest, TheSlidersValueIsTheCurrentItsLabelShows) {
    startProgram(false);
    main()->trkbarChg1->setPosition(72);
    main()->SetChg1mAmps(500);
    EXPECT_EQ(main()->labelChg1Current->text(), QStringLiteral("500mA"));
    EXPECT_EQ(main()->trkbarChg1->position(), 72);
    QAccessibleInterface *face = reader(main()->trkbarChg1);
    EXPECT_EQ(face->valueInterface()->currentValue().toInt(), 500);
    EXPECT_EQ(face->text(QAccessible::Value), QStringLiteral("500 mA"));
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Charger #1 current in mA"));
}

// The warning's memo cannot take the focus; the warning is heard with the dialog and with
// the button that has the focus.
TEST_F(AccessibilityTest, TheWarningIsTheDescriptionOfItsDialogAndOfItsButton) {
    startProgram(false);
    TformCurrentWarning *warning = windows->formCurrentWarning;
    const QString spoken = warning->lines().join(QLatin1Char(' ')).simplified();
    EXPECT_TRUE(spoken.startsWith(QStringLiteral("!! WARNING !! Entering an incorrect")));
    EXPECT_EQ(reader(warning)->text(QAccessible::Description), spoken);
    EXPECT_EQ(reader(warning->btnAcknowledge)->text(QAccessible::Description), spoken);
}

} // namespace
