/*
 * Carries out what the user does on the two charger panels. The numbered slots only pass their
 * panel number, 1 or 2, to one shared method each, and chargerPanel turns that number into the
 * widgets, stored values and board charger that belong to it. Slider and setter changes meet in
 * setChargerCurrent, which updates the window and the stored POT setting but sends nothing. The
 * board gets the setting when the charger is switched on or the current is stored.
 */
#include "AppWindows.h"
#include "ColorTrackBar.h"
#include "EnterCurrent.h"
#include "Main.h"
#include "OnOffSwitch.h"
#include "UserPrompts.h"

#include <QLabel>

namespace {
constexpr int MinMilliAmps = 50;
// The limit for a typed current; the slider itself ends at 250.
constexpr int MaxMilliAmps = 1000;
// The panel "Charger #1" drives the board's charger 2, and "Charger #2" its charger 1.
constexpr uint8_t Panel1ChargerID = 2;
constexpr uint8_t Panel2ChargerID = 1;

const QString NotConnected = QStringLiteral("Charging module not connected!");
} // namespace

// What one panel's handlers work on; panel is 1 or 2 as the user sees it.
struct TformMain::ChargerPanel {
    // A short-lived bundle made afresh for each call. The two references point into the form, so a
    // write through them changes the form's own fields, even when the bundle is const.
    QString name;
    uint8_t ChargerID;
    OnOffSwitch *onOff;
    ColorTrackBar *slider;
    QLabel *label;
    int &mAmps;
    TPOTSetting &potValue;
};

TformMain::ChargerPanel TformMain::chargerPanel(int panel) {
    if (panel == 1)
        return {QStringLiteral("Charger #1"),
                Panel1ChargerID,
                switchChg1State,
                trkbarChg1,
                labelChg1Current,
                FChg1mAmps,
                Chg1PotValue};
    // Any number other than 1 ends up here, so callers must pass 1 or 2.
    return {QStringLiteral("Charger #2"),
            Panel2ChargerID,
            switchChg2State,
            trkbarChg2,
            labelChg2Current,
            FChg2mAmps,
            Chg2PotValue};
}

// The one place where current, label, slider and POT setting change together. A value outside 50
// to 1000 is reported and leaves all four as they were: 49 is refused, 50 and 1000 are taken.
void TformMain::setChargerCurrent(int panel, int Value) {
    if (Value < MinMilliAmps || Value > MaxMilliAmps) {
        UserPrompts::instance().error(this, QStringLiteral("Value out of range, 50-1000mA"));
        return;
    }
    const ChargerPanel p = chargerPanel(panel);
    p.mAmps = Value;
    p.label->setText(QString::number(Value) + QStringLiteral("mA"));
    p.slider->setShownValue(Value);
    // Worked out now and kept, so that switching on and storing later use the setting that matches
    // the label.
    p.potValue = CalculatePOTSetting(Value);
}

void TformMain::SetChg1mAmps(int Value) { setChargerCurrent(1, Value); }

void TformMain::SetChg2mAmps(int Value) { setChargerCurrent(2, Value); }

void TformMain::trkbarChg1PosChange(int position) { SetChg1mAmps(position); }

void TformMain::trkbarChg2PosChange(int position) { SetChg2mAmps(position); }

// Moving a slider switches its charger off; the new current is sent when the user switches
// it on again. A key or the wheel moves it as a left press does, so while a switch is on its
// label always shows the current that flows.
void TformMain::trkbarChg1MouseDown(Qt::MouseButton button) {
    // Other buttons leave the charger running.
    if (button == Qt::LeftButton)
        switchChg1State->setOn(false);
}

void TformMain::trkbarChg2MouseDown(Qt::MouseButton button) {
    if (button == Qt::LeftButton)
        switchChg2State->setOn(false);
}

void TformMain::trkbarChg1Stepped() { switchChg1State->setOn(false); }

void TformMain::trkbarChg2Stepped() { switchChg2State->setOn(false); }

void TformMain::switchChg1StateOn() { chargerSwitchedOn(1); }

void TformMain::switchChg2StateOn() { chargerSwitchedOn(2); }

void TformMain::switchChg1StateOff() { chargerSwitchedOff(1); }

void TformMain::switchChg2StateOff() { chargerSwitchedOff(2); }

void TformMain::btnEnterChg1AmpsClick() { enterCurrentClicked(1); }

void TformMain::btnEnterChg2AmpsClick() { enterCurrentClicked(2); }

void TformMain::btnStoreChg1AmpsClick() { storeCurrentClicked(1); }

void TformMain::btnStoreChg2AmpsClick() { storeCurrentClicked(2); }

void TformMain::chargerSwitchedOn(int panel) {
    const ChargerPanel p = chargerPanel(panel);
    // The switch already shows ON when this runs, so without a board it has to be turned back
    // after the message.
    if (!DareRoZiHID) {
        UserPrompts::instance().error(this, NotConnected);
        p.onOff->setOn(false);
        return;
    }
    // The current goes out before the power, so the charger does not start with the setting of an
    // earlier charge.
    SetChargerCurrent(p.ChargerID, p.potValue);
    SetChargerPower(p.ChargerID, true);
    (panel == 1 ? m_chg1Started : m_chg2Started).start();
    WriteDebugString(p.name + QStringLiteral(" current set to ") + QString::number(p.mAmps));
    WriteDebugString(p.name + QStringLiteral(" POT setting ") + POTSettingStr(p.potValue));
}

// Does not test DareRoZiHID, unlike the other handlers: the unplug handler comes through here
// after it has cleared that pointer, and the start time must be invalidated then too.
void TformMain::chargerSwitchedOff(int panel) {
    const ChargerPanel p = chargerPanel(panel);
    SetChargerPower(p.ChargerID, false);
    (panel == 1 ? m_chg1Started : m_chg2Started).invalidate();
    WriteDebugString(p.name + QStringLiteral(" is OFF"));
}

void TformMain::enterCurrentClicked(int panel) {
    const ChargerPanel p = chargerPanel(panel);
    if (!DareRoZiHID) {
        UserPrompts::instance().error(this, NotConnected);
        return;
    }
    // The charger is switched off before the dialog opens, so no current flows under a value that
    // is being replaced.
    p.onOff->setOn(false);
    // The dialog is given the board's number, not the panel's: for "Charger #1" it receives 2.
    m_windows.formEnterCurrent->Charger = p.ChargerID;
    m_windows.formEnterCurrent->exec();
}

// Stored without asking: the board uses it only when it runs without the computer.
void TformMain::storeCurrentClicked(int panel) {
    const ChargerPanel p = chargerPanel(panel);
    if (!DareRoZiHID) {
        UserPrompts::instance().error(this, NotConnected);
        return;
    }
    // Neither the switch nor the power is touched, so a running charge goes on.
    StoreChargerCurrent(p.ChargerID, p.potValue);
    // Each charger reports in its own status bar panel: panel 1 writes to index 0, panel 2 to
    // index 1.
    SbarInfoMsg(QStringLiteral("Offline charging current set to ") + QString::number(p.mAmps) +
                    QStringLiteral("mA"),
                panel - 1);
    WriteDebugString(p.name + QStringLiteral(" pot set to ") + POTSettingStr(p.potValue));
}
