// The user at the two charger panels: sliders, switches, the current entry and storing.

#include "MainHarness.h"

#include "app/ColorTrackBar.h"
#include "app/CurrentWarning.h"
#include "app/EnterCurrent.h"
#include "app/OnOffSwitch.h"
#include "app/PotSetting.h"
#include "app/StatusBar.h"
#include "link/BoardCommands.h"
#include "sim/VirtualBoard.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

using namespace main_test;

namespace {

// Plays a user's clicks, keys and wheel turns on the main window and compares the widgets, the
// Command Window lines, the message boxes and the raw bytes the board read. Tests that need a
// board begin with connectQuietly, which leaves the board's command record empty; commandsRead
// then returns what has arrived since the last clear, so the record is cleared again before a
// later action is measured. Dialogs are answered by whenUp polls armed before the click that opens
// them. Panel numbers and board charger IDs are crossed: panel 1 drives ID 2 and panel 2 drives ID
// 1.
const QString NotConnected = QStringLiteral("Charging module not connected!");

// Acts on a modal window once it is up; a window that never comes up fails the test and the
// dialog then open is rejected, so the test cannot hang.
void whenUp(QWidget *window, std::function<void()> act) {
    // The timer and its counter outlive this call, because whenUp returns at once and the polling
    // happens later, inside the dialog's event loop. Whichever branch ends the polling frees both.
    auto *poll = new QTimer;
    auto *waited = new int(0);
    QObject::connect(poll, &QTimer::timeout, [poll, waited, window, act = std::move(act)] {
        // Visible is not enough: the window must also be the active modal one, so a poll armed for
        // a second dialog keeps waiting while the first is still up.
        if (window->isVisible() && QApplication::activeModalWidget() == window) {
            // Stopped before act runs, because act may process events and another tick would then
            // use the freed counter. deleteLater keeps the timer alive until its own slot has
            // returned.
            poll->stop();
            poll->deleteLater();
            delete waited;
            act();
        } else if (++*waited > 2500) {
            poll->stop();
            poll->deleteLater();
            delete waited;
            ADD_FAILURE() << window->objectName().toStdString() << " did not come up";
            if (auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                modal->reject();
        }
    });
    // 2 ms of real time per tick, not program time, so the limit of 2500 ticks is about five
    // seconds.
    poll->start(2);
}

class PanelsTest : public MainWindowTest {
  protected:
    // The INI file has to be in place before startProgram, which reads it while the program
    // starts.
    void SetUp() override {
        MainWindowTest::SetUp();
        writeIni(boardIni());
    }

    // A connected board, polling held back so that only the user's commands reach it.
    void connectQuietly() {
        startProgram(true);
        ASSERT_TRUE(connectBoard());
        // Once polling has stopped, commands already on their way get 300 ms of program time (30
        // ms real at TimeScale 0.1) to arrive. Clearing earlier would let them turn up in a test's
        // expected list.
        main()->timerInterval.stop();
        runFor(300);
        board()->clearReceivedCommands();
    }

    // The user acknowledges the warning, types the current and presses OK.
    void enterCurrent(QPushButton *button, double mA) {
        // Both polls are armed before the click, since the click does not return until the dialogs
        // have closed. The second one ticks along with the first and acts when the current entry
        // replaces the warning.
        whenUp(windows->formCurrentWarning, [this] {
            QTest::mouseClick(windows->formCurrentWarning->btnAcknowledge, Qt::LeftButton);
        });
        whenUp(windows->formEnterCurrent, [this, mA] {
            windows->formEnterCurrent->spineditChargeAmps->setValue(mA);
            QTest::mouseClick(windows->formEnterCurrent->btnOK, Qt::LeftButton);
        });
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Builds one byte string per command, the code followed by its payload: code 0x20 with payload
    // 02 01 becomes 200201. It does not clear the board's record, so a second call without a clear
    // returns the earlier commands again.
    QList<QByteArray> commandsRead(int settleMs = 300) {
        runFor(settleMs);
        QList<QByteArray> result;
        for (const ReceivedCommand &command : boardCommands())
            result << QByteArray(1, char(command.code)) + command.payload;
        return result;
    }
};

// Follows one charger through on, drag, off and on again, to show that the switch goes off at the
// press and that the dragged current is sent at the next switch-on.
TEST_F(PanelsTest, MovingTheSliderOfAChargerThatIsOnSwitchesItOff) {
    connectQuietly();
    QTest::mouseClick(main()->switchChg1State, Qt::LeftButton);
    // Switching on sends the current before the power. 0100 0100 are the words 256 and 256 for the
    // initial 50 mA, addressed to ID 2.
    EXPECT_EQ(commandsRead(), (QList<QByteArray>{QByteArray::fromHex("210201000100"),
                                                 QByteArray::fromHex("200201")}));
    board()->clearReceivedCommands();
    const int linesBefore = int(console().size());

    ColorTrackBar *slider = main()->trkbarChg1;
    // The slider is vertical with its high end at the top. A press at y = 20 must land above 150,
    // the middle of the 50 to 250 range, and the drag down to y = 60 must lower it.
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, 20));
    const int pressed = slider->position();
    EXPECT_GT(pressed, 150);
    EXPECT_FALSE(main()->switchChg1State->isOn());
    QTest::mouseMove(slider, QPoint(slider->width() / 2, 60));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, 60));
    const int dragged = slider->position();
    EXPECT_LT(dragged, pressed);

    EXPECT_EQ(main()->Chg1mAmps(), dragged);
    EXPECT_EQ(main()->labelChg1Current->text(), QString::number(dragged) + QStringLiteral("mA"));
    EXPECT_EQ(main()->Chg1PotValue, CalculatePOTSetting(dragged));
    // One line for the press and the drag together: the charger was already off when the drag
    // came, so it is not reported twice.
    EXPECT_EQ(console().mid(linesBefore), QStringList{QStringLiteral("Charger #1 is OFF")});
    // Only the off command went out; the new current waits for the switch.
    EXPECT_EQ(commandsRead(), QList<QByteArray>{QByteArray::fromHex("200200")});

    board()->clearReceivedCommands();
    QTest::mouseClick(main()->switchChg1State, Qt::LeftButton);
    const TPOTSetting words = CalculatePOTSetting(dragged);
    EXPECT_EQ(console().mid(console().size() - 2),
              (QStringList{QStringLiteral("Charger #1 current set to ") + QString::number(dragged),
                           QStringLiteral("Charger #1 POT setting ") + POTSettingStr(words)}));
    // The expected command is 21, ID 2, then the two words with the high byte first, so a word of
    // 256 becomes 01 00 and one of 171 becomes 00 AB.
    QByteArray current = QByteArray::fromHex("2102");
    for (uint16_t word : words)
        current += QByteArray(1, char(word >> 8)) + QByteArray(1, char(word & 0xFF));
    EXPECT_EQ(commandsRead(), (QList<QByteArray>{current, QByteArray::fromHex("200201")}));
}

// Turns the mouse wheel over the slider by whole notches (negative: towards the user).
void turnWheel(QWidget *slider, int notches) {
    const QPointF at(slider->width() / 2.0, slider->height() / 2.0);
    // An angle delta of 120 is one notch in Qt's units, so 30 notches are a single event with a
    // delta of 3600.
    QWheelEvent wheel(at, slider->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(slider, &wheel);
}

// A key or the wheel moves the slider as a left press does: the charger goes off first, so
// while its switch is on the label shows the current that flows.
TEST_F(PanelsTest, KeysAndWheelOnTheSliderOfAChargerThatIsOnSwitchItOff) {
    struct Case {
        const char *what;
        int panel;
        int start;
        std::function<void(ColorTrackBar *)> move;
        int expected;
    };
    const auto key = [](Qt::Key k) {
        return [k](ColorTrackBar *slider) { QTest::keyClick(slider, k); };
    };
    const auto wheel = [](int notches) {
        return [notches](ColorTrackBar *slider) { turnWheel(slider, notches); };
    };
    // A step key or a notch moves 1 mA, a page key 20, and Home and End go to the limits 50 and
    // 250. Starts of 50 for upward moves and 120 for downward ones leave room, so a limit does not
    // hide the step size.
    const Case cases[] = {
        {"Up", 1, 50, key(Qt::Key_Up), 51},
        {"Down", 2, 120, key(Qt::Key_Down), 119},
        {"Right", 2, 50, key(Qt::Key_Right), 51},
        {"Left", 1, 120, key(Qt::Key_Left), 119},
        {"Page Up", 1, 50, key(Qt::Key_PageUp), 70},
        {"Page Down", 2, 120, key(Qt::Key_PageDown), 100},
        {"Home", 1, 120, key(Qt::Key_Home), 50},
        {"End", 1, 50, key(Qt::Key_End), 250},
        {"30 wheel notches up", 2, 50, wheel(30), 80},
        {"one wheel notch down", 1, 120, wheel(-1), 119},
    };
    connectQuietly();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ColorTrackBar *slider = c.panel == 1 ? main()->trkbarChg1 : main()->trkbarChg2;
        OnOffSwitch *onOff = c.panel == 1 ? main()->switchChg1State : main()->switchChg2State;
        QLabel *label = c.panel == 1 ? main()->labelChg1Current : main()->labelChg2Current;
        const int id = c.panel == 1 ? 2 : 1;
        // Set while the switch is off, as the previous case left it; the switch-on that follows
        // then sends this start current.
        slider->setPosition(c.start);
        onOff->setOn(true);
        runFor(300);
        // Confirms that the board really runs at the start current. Without this, the later check
        // for powered being false could pass on a charger that had not been on.
        ASSERT_EQ(board()->charger(id).current, CalculatePOTSetting(c.start));
        ASSERT_TRUE(board()->charger(id).powered);
        board()->clearReceivedCommands();
        const int linesBefore = int(console().size());

        slider->setFocus();
        c.move(slider);

        EXPECT_EQ(slider->position(), c.expected);
        EXPECT_EQ(label->text(), QString::number(c.expected) + QStringLiteral("mA"));
        EXPECT_FALSE(onOff->isOn());
        EXPECT_EQ(console().mid(linesBefore),
                  QStringList{QStringLiteral("Charger #%1 is OFF").arg(c.panel)});
        // Power off for the panel's charger: command, ChargerID, 0.
        const QByteArray off = QByteArray::fromHex(c.panel == 1 ? "200200" : "200100");
        EXPECT_EQ(commandsRead(), QList<QByteArray>{off});
        EXPECT_FALSE(board()->charger(id).powered);
    }
}

// The slider starts at its lower limit of 50, where Down, Home and three notches down change
// nothing. Switching off therefore depends on a change of position, not on the input event itself.
TEST_F(PanelsTest, AKeyThatCannotMoveTheSliderLeavesTheChargerOn) {
    connectQuietly();
    QTest::mouseClick(main()->switchChg1State, Qt::LeftButton);
    runFor(300);
    board()->clearReceivedCommands();
    main()->trkbarChg1->setFocus();
    QTest::keyClick(main()->trkbarChg1, Qt::Key_Down);
    QTest::keyClick(main()->trkbarChg1, Qt::Key_Home);
    turnWheel(main()->trkbarChg1, -3);
    EXPECT_EQ(main()->trkbarChg1->position(), 50);
    EXPECT_TRUE(main()->switchChg1State->isOn());
    EXPECT_TRUE(commandsRead().isEmpty());
}

TEST_F(PanelsTest, AnotherMouseButtonOnTheSliderLeavesTheChargerOn) {
    connectQuietly();
    QTest::mouseClick(main()->switchChg2State, Qt::LeftButton);
    QTest::mouseClick(main()->trkbarChg2, Qt::RightButton, {}, QPoint(20, 20));
    EXPECT_TRUE(main()->switchChg2State->isOn());
    EXPECT_EQ(main()->trkbarChg2->position(), 50);
}

// 500 mA lies beyond the slider's end at 250, so the slider stays at 50 while the label and
// Chg1mAmps carry the entered value. Nothing is sent until the switch goes on.
TEST_F(PanelsTest, FiveHundredMilliampsThroughTheDialogTakeEffectWhenSwitchedOn) {
    connectQuietly();
    enterCurrent(main()->btnEnterChg1Amps, 500);

    EXPECT_EQ(windows->formEnterCurrent->Charger, 2);
    EXPECT_FALSE(windows->formEnterCurrent->isVisible());
    EXPECT_EQ(main()->Chg1mAmps(), 500);
    EXPECT_EQ(main()->labelChg1Current->text(), QStringLiteral("500mA"));
    EXPECT_EQ(main()->trkbarChg1->position(), 50);
    EXPECT_EQ(main()->Chg2mAmps(), 50);
    EXPECT_TRUE(commandsRead().isEmpty());

    QTest::mouseClick(main()->switchChg1State, Qt::LeftButton);
    // The text names the second word first: the command carries 0000 0033, the words 0 and 51, and
    // the console shows 51-0.
    EXPECT_EQ(console().mid(console().size() - 2),
              (QStringList{QStringLiteral("Charger #1 current set to 500"),
                           QStringLiteral("Charger #1 POT setting 51-0")}));
    EXPECT_EQ(commandsRead(), (QList<QByteArray>{QByteArray::fromHex("210200000033"),
                                                 QByteArray::fromHex("200201")}));
}

TEST_F(PanelsTest, TheDialogOfChargerTwoSetsItsOwnPanel) {
    connectQuietly();
    QTest::mouseClick(main()->switchChg2State, Qt::LeftButton);
    // Entering a current for a running charger switches it off, as moving its slider does. 302.5
    // becomes 302, not 303.
    enterCurrent(main()->btnEnterChg2Amps, 302.5);

    EXPECT_EQ(windows->formEnterCurrent->Charger, 1);
    EXPECT_FALSE(main()->switchChg2State->isOn());
    EXPECT_EQ(main()->Chg2mAmps(), 302);
    EXPECT_EQ(main()->labelChg2Current->text(), QStringLiteral("302mA"));
    EXPECT_EQ(main()->Chg1mAmps(), 50);
    EXPECT_TRUE(console().contains(QStringLiteral("Charger #2 is OFF")));
}

TEST_F(PanelsTest, ACurrentBelowFiftyIsRefusedWhileTheDialogIsOpen) {
    connectQuietly();
    enterCurrent(main()->btnEnterChg1Amps, 45);

    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].kind, QStringLiteral("error"));
    EXPECT_EQ(prompts.asked[0].text, QStringLiteral("Value out of range, 50-1000mA"));
    // The box appears while the entry dialog is still the modal window; the dialog then closes and
    // the old 50 mA stays.
    EXPECT_EQ(prompts.asked[0].modal.data(), windows->formEnterCurrent);
    EXPECT_FALSE(windows->formEnterCurrent->isVisible());
    EXPECT_EQ(main()->Chg1mAmps(), 50);
    EXPECT_EQ(main()->labelChg1Current->text(), QStringLiteral("50mA"));
    EXPECT_EQ(main()->Chg1PotValue, (TPOTSetting{256, 256}));
}

TEST_F(PanelsTest, CancelInTheDialogChangesNothing) {
    connectQuietly();
    whenUp(windows->formCurrentWarning, [this] {
        QTest::mouseClick(windows->formCurrentWarning->btnAcknowledge, Qt::LeftButton);
    });
    whenUp(windows->formEnterCurrent, [this] {
        // 700 is within 50-1000, so the value is dropped because of Cancel and not by the range
        // check.
        windows->formEnterCurrent->spineditChargeAmps->setValue(700);
        QTest::mouseClick(windows->formEnterCurrent->btnCancel, Qt::LeftButton);
    });
    QTest::mouseClick(main()->btnEnterChg1Amps, Qt::LeftButton);
    EXPECT_EQ(main()->Chg1mAmps(), 50);
    EXPECT_TRUE(prompts.asked.empty());
}

TEST_F(PanelsTest, WithoutTheBoardTheUserIsToldAndTheSwitchFlipsBack) {
    startProgram(false);
    EXPECT_EQ(main()->labelChg1Current->text(), QStringLiteral("50 mA"));

    QTest::mouseClick(main()->switchChg1State, Qt::LeftButton);
    EXPECT_EQ(prompts.texts(QStringLiteral("error")), QStringList{NotConnected});
    EXPECT_FALSE(main()->switchChg1State->isOn());
    // The line comes from the switch flipping back, since the attempt to switch on writes nothing
    // of its own.
    EXPECT_EQ(console(), QStringList{QStringLiteral("Charger #1 is OFF")});

    QTest::mouseClick(main()->btnEnterChg2Amps, Qt::LeftButton);
    QTest::mouseClick(main()->btnStoreChg1Amps, Qt::LeftButton);
    EXPECT_EQ(prompts.texts(QStringLiteral("error")),
              (QStringList{NotConnected, NotConnected, NotConnected}));
    EXPECT_FALSE(windows->formCurrentWarning->isVisible());
    EXPECT_EQ(console().size(), 1);
}

TEST_F(PanelsTest, StoreCurrentAfterArrivalStoresTheResetCurrent) {
    connectQuietly();
    QTest::mouseClick(main()->btnStoreChg1Amps, Qt::LeftButton);
    // Read before commandsRead runs the event loop, because the board's acknowledgement then
    // overwrites this panel.
    EXPECT_EQ(main()->sbarInfo->panelText(0),
              QStringLiteral("Offline charging current set to 50mA"));
    EXPECT_EQ(console().mid(console().size() - 2),
              (QStringList{QStringLiteral("Offline charging current set to 50mA"),
                           QStringLiteral("Charger #1 pot set to 256-256")}));
    EXPECT_EQ(commandsRead(), QList<QByteArray>{QByteArray::fromHex("220201000100")});
    EXPECT_EQ(board()->charger(2).storedCurrent, (std::array<uint16_t, 2>{256, 256}));
    // The board's acknowledgement follows in panel 0.
    EXPECT_EQ(main()->sbarInfo->panelText(0), QStringLiteral("ACK Received"));

    board()->clearReceivedCommands();
    // Setting the slider is enough to change what is stored; the charger stays off. 150 mA gives
    // the words 0 and 171, sent as 0000 00AB to ID 1, and the store message goes to panel 1
    // instead of panel 0.
    main()->trkbarChg2->setPosition(150);
    QTest::mouseClick(main()->btnStoreChg2Amps, Qt::LeftButton);
    EXPECT_EQ(main()->sbarInfo->panelText(1),
              QStringLiteral("Offline charging current set to 150mA"));
    EXPECT_EQ(console().last(), QStringLiteral("Charger #2 pot set to 171-0"));
    EXPECT_EQ(commandsRead(), QList<QByteArray>{QByteArray::fromHex("2201000000AB")});
}

} // namespace
