/*
 * Sends the charger commands to the board and shows the charger states it reports. The interval
 * timer asks for the status; the codes come back through UpdateChargerStatus, and each panel
 * handles its own. Only a changed code goes further, to the lamps, the screen reader and, for a
 * finished charge, the desktop notification.
 */
#include "DesktopNotifier.h"
#include "LedIndicator.h"
#include "Main.h"
#include "ScreenReader.h"
#include "link/BoardCommands.h"
#include "link/SerialProcesses.h"
#include "link/WindowMessages.h"

#include <QGroupBox>

namespace {
// Setting words go out high byte first: 0x0123 is sent as 0x01, 0x23.
uint8_t hi(uint16_t word) { return uint8_t(word >> 8); }
uint8_t lo(uint16_t word) { return uint8_t(word & 0xFF); }
} // namespace

void TformMain::SetChargerPower(uint8_t ChargerID, bool state) {
    // Only a board that named itself is switched.
    if (!DareRoZiHID || !linkState().handshake.BoardIdentified)
        return;
    sendBoardCommand(DareRoZiHID, cmdSetChargerPower, {ChargerID, uint8_t(state ? 1 : 0)});
}

void TformMain::SetChargerCurrent(uint8_t ChargerID, const TPOTSetting &POTSetting) {
    sendBoardCommand(
        DareRoZiHID, cmdSetChargerCurrent,
        {ChargerID, hi(POTSetting[0]), lo(POTSetting[0]), hi(POTSetting[1]), lo(POTSetting[1])});
}

void TformMain::StoreChargerCurrent(uint8_t ChargerID, const TPOTSetting &POTSetting) {
    sendBoardCommand(
        DareRoZiHID, cmdStoreChargerCurrent,
        {ChargerID, hi(POTSetting[0]), lo(POTSetting[0]), hi(POTSetting[1]), lo(POTSetting[1])});
}

void TformMain::GetStatus() { sendBoardCommand(DareRoZiHID, cmdGetStatus, {0x00}); }

void TformMain::UpdateChargerStatus(uint8_t Chg1, uint8_t Chg2) {
    showChargerState(1, Chg1);
    showChargerState(2, Chg2);
}

// Codes 1 Done, 2 Charging, 3 Standby, 7 Shutdown; every other code leaves the panel dark.
// No code lights Fault.
void TformMain::showChargerState(int panel, uint8_t code) {
    // A reference, so that storing the code below updates the panel's own field. Polling repeats
    // the same code many times; the early return keeps an unchanged state from being announced or
    // notified again.
    uint8_t &state = panel == 1 ? Chg1State : Chg2State;
    if (code == state)
        return;
    state = code;
    QGroupBox *status = panel == 1 ? gboxChg1Status : gboxChg2Status;
    // Every lamp in the box goes dark first, so at most one is lit afterwards.
    for (LedIndicator *led : status->findChildren<LedIndicator *>())
        led->setLit(false);
    LedIndicator *lit = nullptr;
    QString text = QStringLiteral("unknown");
    switch (code) {
    case 1:
        lit = panel == 1 ? ledChg1Done : ledChg2Done;
        text = QStringLiteral("Done");
        break;
    case 2:
        lit = panel == 1 ? ledChg1Charging : ledChg2Charging;
        text = QStringLiteral("Charging");
        break;
    case 3:
        lit = panel == 1 ? ledChg1Standby : ledChg2Standby;
        text = QStringLiteral("Standby");
        break;
    case 7:
        lit = panel == 1 ? ledChg1Shutdown : ledChg2Shutdown;
        text = QStringLiteral("Shutdown");
        break;
    default:
        break;
    }
    if (lit)
        lit->setLit(true);
    // The name must be set before the announcement, which reads it back from the box.
    describeChargerStatus(panel, text);
    ScreenReader::announce(status, status->accessibleName());
    chargerStatusChanged(panel, code);
}

// The lamps speak only one by one; the status box names the charger's state in words, so a
// screen reader tells it at once.
void TformMain::describeChargerStatus(int panel, const QString &text) {
    QGroupBox *status = panel == 1 ? gboxChg1Status : gboxChg2Status;
    status->setAccessibleName(QStringLiteral("Charger #%1 status: %2").arg(panel).arg(text));
}

void TformMain::chargerStatusChanged(int panel, uint8_t code) {
    constexpr uint8_t Done = 1;
    if (code != Done)
        return;
    // An invalid timer means no start time is known, so the text gives no duration.
    QElapsedTimer &started = panel == 1 ? m_chg1Started : m_chg2Started;
    const QString body = started.isValid()
                             ? QStringLiteral("Charged for %1.")
                                   .arg(DesktopNotifier::durationText(started.elapsed()))
                             : QStringLiteral("Charging finished.");
    // The measured time is used once; another Done without a new start reads "Charging finished."
    started.invalidate();
    m_notifier->notify(QStringLiteral("Charger #%1: done").arg(panel), body);
}

void TformMain::notifyChargersLost(bool chg1On, bool chg2On) {
    if (m_leavingForBootloader || (!chg1On && !chg2On))
        return;
    // At least one charger was on here, so when chg1On is false the number 2 is certain.
    const QString body = chg1On && chg2On
                             ? QStringLiteral("Charger #1 and Charger #2 were on.")
                             : QStringLiteral("Charger #%1 was on.").arg(chg1On ? 1 : 2);
    m_notifier->notify(BoardInfo + QStringLiteral(" unplugged"), body);
}

// Each tick either asks for the status or posts the pending start-up step again, so a device that
// is not yet initialised gets another try. With a bootloader attached, polling ends once the first
// list entry is initialised. Repeated WM_BOOTLOADER messages do no harm, as OnBootLoader ignores a
// device already handed off.
void TformMain::timerIntervalTimer() {
    LinkState &link = linkState();
    const std::vector<THIDInfo> &list = link.devices.HIDDeviceList;
    if (link.BootLoaderHID) {
        if (!list.empty() && list[0].InitDone) {
            timerInterval.stop();
            return;
        }
        PostMessage(this, WM_BOOTLOADER, 0, 0);
    }
    if (DareRoZiHID) {
        // As size_t a negative index becomes huge, so the one comparison below rejects both ends
        // before the list is read.
        const size_t index = size_t(DareRoZiListIndex);
        if (index < list.size() && list[index].InitDone)
            GetStatus();
        else
            PostMessage(this, WM_DEVICECONNECT, 1, 0);
    }
}
