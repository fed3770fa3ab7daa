#include "AppWindows.h"
#include "ColorTrackBar.h"
#include "Main.h"
#include "OnOffSwitch.h"
#include "StatusBar.h"
#include "UpgradeWindowPort.h"
#include "link/SerialProcesses.h"
#include "link/WindowMessages.h"

#include <QLoggingCategory>
#include <QSignalBlocker>
#include <exception>

Q_DECLARE_LOGGING_CATEGORY(lcMain)

namespace {
// False for a null device as well as for one not in the table. Info is the caller's own copy, so a
// change to it must go back through UpdateHIDDevice.
bool findDevice(const HidDevice *HidDev, THIDInfo &Info) {
    return HidDev && linkState().devices.FindHIDDevice(HidDev, Info);
}
} // namespace

// Both panels back to off and 50 mA.
void TformMain::resetChargerPanels() {
    switchChargersOff();
    SetChg1mAmps(50);
    SetChg2mAmps(50);
    trkbarChg1->setPosition(50);
    trkbarChg2->setPosition(50);
}

// The off handlers are called directly, so each sends its off command and writes its line
// once; the switches are turned to OFF with their signals held, so that a switch never shows
// ON for a charger the program has switched off.
void TformMain::switchChargersOff() {
    for (OnOffSwitch *onOff : {switchChg1State, switchChg2State}) {
        const QSignalBlocker quiet(onOff);
        onOff->setOn(false);
    }
    switchChg1StateOff();
    switchChg2StateOff();
}

void TformMain::JvHidCtrlArrival(HidDevice *HidDev) {
    THIDInfo Info;
    if (!findDevice(HidDev, Info))
        return;
    SbarInfoMsg(Info.Info + QStringLiteral(" plugged in"), -1);
    resetChargerPanels();
}

void TformMain::JvHidCtrlDeviceUnplug(HidDevice *HidDev) {
    THIDInfo Info;
    if (!findDevice(HidDev, Info))
        return;
    LinkState &link = linkState();
    // A failure while tidying up after a device that is already gone must not stop the
    // program; the remaining steps are given up.
    try {
        if (Info.Info == BoardInfo) {
            notifyChargersLost(switchChg1State->isOn(), switchChg2State->isOn());
            m_leavingForBootloader = false;
            DareRoZiHID = nullptr;
            link.handshake.BoardIdentified = false;
            link.handshake.SerialNumberReceived = false;
            link.handshake.FirmwareVerReceived = false;
            switchChargersOff();
            UpdateChargerStatus(7, 7);
            SetChg1mAmps(50);
            SetChg2mAmps(50);
            trkbarChg1->setPosition(50);
            trkbarChg2->setPosition(50);
        }
        if (Info.Info == BootloaderInfo) {
            link.BootLoaderHID = nullptr;
            link.BootLoaderMode = false;
            if (m_windows.formPICUpgrade)
                m_windows.formPICUpgrade->CloseWindow();
        }
        Info.InitDone = false;
        link.devices.UpdateHIDDevice(Info);
        link.CurrentHID = nullptr;
        if (!DareRoZiHID)
            SetFixtureConnected(false);
        SetFixtureType(TFixtureType::ftyNONE);
        timerInterval.start();
        sbarInfo->setSimplePanel(true);
        sbarInfo->setSimpleText(Info.Info + QStringLiteral(" unplugged"));
    } catch (const std::exception &error) {
        qCWarning(lcMain) << "unplug of" << Info.Info << "left unfinished:" << error.what();
    } catch (...) {
        qCWarning(lcMain) << "unplug of" << Info.Info << "left unfinished";
    }
}

void TformMain::JvHidCtrlDeviceChange() {
    LinkState &link = linkState();
    // Held devices go back before the enumeration, whose callback checks them out anew and
    // overwrites the handles.
    if (DareRoZiHID)
        JvHidCtrl.CheckIn(DareRoZiHID);
    if (link.BootLoaderHID)
        JvHidCtrl.CheckIn(link.BootLoaderHID);

    JvHidCtrl.Enumerate();

    // Enabling a running polling timer leaves its countdown alone: restarted on every change,
    // a device plugged in and out often enough would hold the handshake off for good.
    const auto enablePolling = [this] {
        if (!timerInterval.isActive())
            timerInterval.start();
    };
    const std::vector<THIDInfo> &list = link.devices.HIDDeviceList;
    if (DareRoZiHID) {
        const size_t index = size_t(DareRoZiListIndex);
        if (index < list.size() && !list[index].InitDone)
            enablePolling();
        sbarInfo->setSimplePanel(false);
    }
    if (link.BootLoaderHID) {
        if (!list.empty() && !list[0].InitDone)
            enablePolling();
        sbarInfo->setSimplePanel(false);
    }
}

bool TformMain::JvHidCtrlEnumerate(HidDevice *HidDev, int Idx) {
    THIDInfo Info;
    if (!findDevice(HidDev, Info))
        return true;
    HidDevice *held = nullptr;
    // Idx is the controller's own numbering, not the table index kept in DareRoZiListIndex.
    JvHidCtrl.CheckOutByIndex(held, Idx);
    if (Info.Info == BootloaderInfo)
        linkState().BootLoaderHID = held;
    if (Info.Info == BoardInfo)
        DareRoZiHID = held;
    return true;
}

void TformMain::JvHidCtrlDeviceData(HidDevice *HidDev, uint8_t ReportID, const uint8_t *Data,
                                    uint16_t Size) {
    Q_UNUSED(ReportID);
    THIDInfo Info;
    if (!findDevice(HidDev, Info))
        return;
    LinkState &link = linkState();
    // The bytes must be queued before the message is posted, because the message carries only
    // their count. The route is fixed now, by the mode in force when the data arrives.
    link.rx.PutRxBytes(Data, Size);
    PostMessage(this, link.BootLoaderMode ? WM_BOOTPACKETRX : WM_PACKETRX, Size, 0);
}

void TformMain::JvHidCtrlDeviceDataError(HidDevice *HidDev, int Error) {
    Q_UNUSED(HidDev);
    qCDebug(lcMain) << "read error" << Error;
}

void TformMain::hidOpenFailed(HidDevice *HidDev, const QString &message) {
    Q_UNUSED(HidDev);
    SbarInfoMsg(message, -1);
}
