/*
 * Creates the main window's widgets at fixed pixel positions and connects them to their handlers.
 * buildWindow sets up the frame, has buildChargerPanel make the two charger panels, and adds the
 * status bar, the initial status and the keyboard order. buildChargerPanel builds the same set of
 * widgets for either panel, then stores them in that panel's members and connects that panel's
 * slots. The rest of the class reaches the widgets through those members, so buildWindow has to
 * run before any handler or setter that uses them.
 */
#include "ColorTrackBar.h"
#include "LedIndicator.h"
#include "Main.h"
#include "OnOffSwitch.h"
#include "StatusBar.h"

#include <QColor>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <iterator>

namespace {
// Two panels and three margins fill the width exactly: 4 + 257 + 4 + 257 + 4 = 526. A change to
// PanelWidth or Margin needs a matching change here.
constexpr int ClientWidth = 526;
// The status bar gets what is left under the panels: it starts at 4 + 241 + 2 = 247 and is 271 -
// 247 = 24 pixels high.
constexpr int ClientHeight = 271;
constexpr int PanelWidth = 257;
constexpr int PanelHeight = 241;
constexpr int Margin = 4;
constexpr int LedSize = 16;

const QColor DoneColour(0x32, 0xCD, 0x32); // lime green
const QColor ChargingColour(Qt::blue);
const QColor StandbyColour(Qt::yellow);
// Shared by the Shutdown and Fault LEDs; only their place and caption tell them apart.
const QColor RedColour(Qt::red);

// Where Source Sans Pro is missing, Liberation Sans (Arial's metrics) is the nearest in width,
// so the captions still fit their buttons.
QFont windowFont() {
    QFont font;
    // Qt tries the families in this order and takes the first one that is installed.
    font.setFamilies({QStringLiteral("Source Sans Pro"), QStringLiteral("Source Sans 3"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    // Set in pixels because the layout is in pixels too; a point size would grow with the screen's
    // DPI and overrun the fixed rectangles.
    font.setPixelSize(16);
    font.setBold(true);
    return font;
}

// Adds one LED with its caption to a status box, which owns both as their parent. Rows are 20
// pixels apart from 24 down, so the fifth, row 4, starts at 104 and ends at 120, inside the
// 128-pixel box; a sixth would not fit.
LedIndicator *addLedRow(QGroupBox *box, int row, const QString &name, const QString &charger,
                        const QString &caption, const QColor &colour) {
    constexpr int top = 24;
    constexpr int pitch = 20;
    auto *led = new LedIndicator(colour, box);
    led->setObjectName(name);
    led->setGeometry(10, top + row * pitch, LedSize, LedSize);
    led->setAccessibleName(charger + QLatin1Char(' ') + caption);
    auto *label = new QLabel(caption, box);
    // The label starts 2 pixels above the LED and is 4 higher, which centres the caption on it. It
    // spans 34 to 124 of the box's 128 pixels.
    label->setGeometry(10 + LedSize + 8, top + row * pitch - 2, 90, LedSize + 4);
    return led;
}
} // namespace

void TformMain::buildWindow() {
    setObjectName(QStringLiteral("formMain"));
    setWindowTitle(QStringLiteral("Velmora Riva VuRa Ruvuzor"));
    // With CustomizeWindowHint only the listed parts of the frame are asked for; the maximise
    // button is left out, as the size is fixed.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(ClientWidth, ClientHeight);
    setFont(windowFont());

    gboxCharger1 = buildChargerPanel(1);
    gboxCharger1->setGeometry(Margin, Margin, PanelWidth, PanelHeight);
    gboxChgarger2 = buildChargerPanel(2);
    // Placed from the right edge: 526 - 4 - 257 = 265, which leaves a 4-pixel gap after the left
    // panel's end at 261.
    gboxChgarger2->setGeometry(ClientWidth - Margin - PanelWidth, Margin, PanelWidth, PanelHeight);

    sbarInfo = new StatusBar(this);
    const int barTop = Margin + PanelHeight + 2;
    sbarInfo->setGeometry(0, barTop, ClientWidth, ClientHeight - barTop);

    // No board has reported yet, so both panels start as Shutdown, and the descriptions set next
    // say the same as the LEDs.
    ledChg1Shutdown->setLit(true);
    ledChg2Shutdown->setLit(true);
    describeChargerStatus(1, QStringLiteral("Shutdown"));
    describeChargerStatus(2, QStringLiteral("Shutdown"));

    // Keyboard order as the eye reads the window: the left panel, then the right; in each the
    // slider, the switch below it, then the buttons on the right.
    QWidget *order[] = {trkbarChg1, switchChg1State, btnEnterChg1Amps, btnStoreChg1Amps,
                        trkbarChg2, switchChg2State, btnEnterChg2Amps, btnStoreChg2Amps};
    // setTabOrder links one pair at a time, so the pairs must run in sequence, each starting with
    // the widget that ended the one before.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

// One charger panel: slider and current on the left, the switch below them, the status
// LEDs and the two buttons on the right.
QGroupBox *TformMain::buildChargerPanel(int panel) {
    // The number goes into captions and object names; 1 selects the first set of members and any
    // other value the second. Child positions are relative to the box, which the caller places in
    // the window.
    const QString n = QString::number(panel);
    const QString charger = QStringLiteral("Charger #") + n;
    auto *box = new QGroupBox(charger, this);
    box->setObjectName(panel == 1 ? QStringLiteral("gboxCharger1")
                                  : QStringLiteral("gboxChgarger2"));

    auto *trkbar = new ColorTrackBar(box);
    trkbar->setObjectName(QStringLiteral("trkbarChg") + n);
    trkbar->setMinimum(50);
    // The slider covers only part of the accepted range: setChargerCurrent takes up to 1000 mA,
    // and larger values are typed in through Enter Current.
    trkbar->setMaximum(250);
    // Set before the signals are connected, so it cannot call a handler while the panel's members
    // are still unassigned.
    trkbar->setPosition(50);
    trkbar->setToolTip(QStringLiteral("Set current value from 50 to 250mA"));
    // The value a screen reader speaks is a bare number; the name carries its unit.
    trkbar->setAccessibleName(charger + QStringLiteral(" current in mA"));
    trkbar->setValueSuffix(QStringLiteral(" mA"));
    trkbar->move(12, 28);

    auto *label = new QLabel(QStringLiteral("50 mA"), box);
    label->setObjectName(QStringLiteral("labelChg%1Current").arg(n));
    label->setGeometry(58, 88, 60, 22);

    auto *onOff = new OnOffSwitch(box);
    onOff->setObjectName(QStringLiteral("switchChg%1State").arg(n));
    onOff->setToolTip(QStringLiteral("Turn Charger #%1 on/off").arg(n));
    onOff->setAccessibleName(charger + QStringLiteral(" power"));
    onOff->move(10, 180);

    auto *status = new QGroupBox(QStringLiteral("Status"), box);
    status->setObjectName(QStringLiteral("gboxChg%1Status").arg(n));
    status->setGeometry(120, 22, 128, 128);
    // Common start of the five LED object names, for example "ledChg1Standby", the same as the
    // members they are stored in.
    const QString led = QStringLiteral("ledChg") + n;
    LedIndicator *shutdown = addLedRow(status, 0, led + QStringLiteral("Shutdown"), charger,
                                       QStringLiteral("Shutdown"), RedColour);
    LedIndicator *standby = addLedRow(status, 1, led + QStringLiteral("Standby"), charger,
                                      QStringLiteral("Standby"), StandbyColour);
    LedIndicator *charging = addLedRow(status, 2, led + QStringLiteral("Charging"), charger,
                                       QStringLiteral("Charging"), ChargingColour);
    LedIndicator *done = addLedRow(status, 3, led + QStringLiteral("Done"), charger,
                                   QStringLiteral("Done"), DoneColour);
    LedIndicator *fault = addLedRow(status, 4, led + QStringLiteral("Fault"), charger,
                                    QStringLiteral("Fault"), RedColour);

    auto *enter = new QPushButton(QStringLiteral("Enter Current"), box);
    enter->setObjectName(QStringLiteral("btnEnterChg%1Amps").arg(n));
    enter->setToolTip(QStringLiteral("Enter current values greater than 250mA"));
    // Both panels have buttons of the same caption; the name says which charger they serve.
    enter->setAccessibleName(QStringLiteral("Enter Current for ") + charger);
    // The right-hand column is stacked with 8-pixel gaps: status box 22 to 150, this button 158 to
    // 190, the store button 198 to 230.
    enter->setGeometry(120, 158, 128, 32);
    auto *store = new QPushButton(QStringLiteral("Store Current"), box);
    store->setObjectName(QStringLiteral("btnStoreChg%1Amps").arg(n));
    store->setToolTip(QStringLiteral("Store current value for offline use"));
    store->setAccessibleName(QStringLiteral("Store Current for ") + charger);
    store->setGeometry(120, 198, 128, 32);

    // The members are assigned before the connections are made, because the slots find their
    // widgets through these members, not through the sender.
    if (panel == 1) {
        trkbarChg1 = trkbar;
        labelChg1Current = label;
        switchChg1State = onOff;
        gboxChg1Status = status;
        ledChg1Shutdown = shutdown;
        ledChg1Standby = standby;
        ledChg1Charging = charging;
        ledChg1Done = done;
        ledChg1Fault = fault;
        btnEnterChg1Amps = enter;
        btnStoreChg1Amps = store;
        connect(trkbar, &ColorTrackBar::positionChanged, this, &TformMain::trkbarChg1PosChange);
        connect(trkbar, &ColorTrackBar::mouseDown, this, &TformMain::trkbarChg1MouseDown);
        // A key or wheel step has its own signal because it comes without a mouse press; both lead
        // to the switch being turned off.
        connect(trkbar, &ColorTrackBar::steppedByUser, this, &TformMain::trkbarChg1Stepped);
        connect(onOff, &OnOffSwitch::switchedOn, this, &TformMain::switchChg1StateOn);
        connect(onOff, &OnOffSwitch::switchedOff, this, &TformMain::switchChg1StateOff);
        connect(enter, &QPushButton::clicked, this, &TformMain::btnEnterChg1AmpsClick);
        connect(store, &QPushButton::clicked, this, &TformMain::btnStoreChg1AmpsClick);
    } else {
        trkbarChg2 = trkbar;
        labelChg2Current = label;
        switchChg2State = onOff;
        gboxChg2Status = status;
        ledChg2Shutdown = shutdown;
        ledChg2Standby = standby;
        ledChg2Charging = charging;
        ledChg2Done = done;
        ledChg2Fault = fault;
        btnEnterChg2Amps = enter;
        btnStoreChg2Amps = store;
        connect(trkbar, &ColorTrackBar::positionChanged, this, &TformMain::trkbarChg2PosChange);
        connect(trkbar, &ColorTrackBar::mouseDown, this, &TformMain::trkbarChg2MouseDown);
        connect(trkbar, &ColorTrackBar::steppedByUser, this, &TformMain::trkbarChg2Stepped);
        connect(onOff, &OnOffSwitch::switchedOn, this, &TformMain::switchChg2StateOn);
        connect(onOff, &OnOffSwitch::switchedOff, this, &TformMain::switchChg2StateOff);
        connect(enter, &QPushButton::clicked, this, &TformMain::btnEnterChg2AmpsClick);
        connect(store, &QPushButton::clicked, this, &TformMain::btnStoreChg2AmpsClick);
    }
    return box;
}
