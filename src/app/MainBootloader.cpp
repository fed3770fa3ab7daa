#include "AppWindows.h"
#include "Main.h"
#include "StatusBar.h"
#include "UpgradeWindowPort.h"
#include "UserPrompts.h"
#include "link/BoardCommands.h"
#include "link/SerialProcesses.h"
#include "settings/AppPaths.h"
#include "settings/IniFile.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcMain)

namespace {
constexpr int BootPacketSize = 64;
} // namespace

const QString TformMain::BootloaderReopenHint =
    QStringLiteral("Bootloader plugged in: F11 opens Firmware Upgrade");

void TformMain::FWUpdate() {
    if (!UserPrompts::instance().confirmOkCancel(
            this, QStringLiteral("This will place the Corvane in the Firmware Update mode")))
        return;
    // No reply comes: the board leaves the bus and its bootloader arrives.
    sendBoardCommand(DareRoZiHID, cmdFWUpdate, {0x00});
    m_leavingForBootloader = DareRoZiHID != nullptr;
}

void TformMain::OnBootLoader() {
    LinkState &link = linkState();
    THIDInfo Info;
    // The bootloader may have left again before this message was handled; and one hand-off
    // per arrival is enough (a second message can be queued behind the first).
    if (!link.BootLoaderHID || !link.devices.FindHIDDevice(link.BootLoaderHID, Info) ||
        Info.InitDone)
        return;
    Info.InitDone = true;
    link.devices.UpdateHIDDevice(Info);
    WriteDebugString(QStringLiteral("Bootloader Started"));
    // Set before the window shows: it queries the bootloader while it is being shown, and
    // the replies must already be routed to it.
    link.BootLoaderMode = true;
    showUpgradeWindow();
}

bool TformMain::bootloaderWindowClosed() const {
    const LinkState &link = linkState();
    return link.BootLoaderHID && link.BootLoaderMode && m_windows.formPICUpgrade &&
           !m_windows.formPICUpgrade->isShown();
}

void TformMain::showUpgradeWindow() {
    if (!m_windows.formPICUpgrade) {
        qCWarning(lcMain) << "bootloader attached, but this build has no upgrade window";
        return;
    }
    if (m_windows.formPICUpgrade->isShown())
        return;
    m_windows.formPICUpgrade->ShowModal();
    // Closed by the user while the board stays in its bootloader: the board's panels say
    // nothing true any more, and without a word here the window could not be found again.
    if (linkState().BootLoaderHID && !m_windows.formPICUpgrade->isShown()) {
        sbarInfo->setSimplePanel(true);
        SbarInfoMsg(BootloaderReopenHint, -1);
    }
}

void TformMain::OnBootPacketRx() {
    RxQueueState &rx = linkState().rx;
    while (rx.RxQueueCount() >= BootPacketSize) {
        THIDPktData RxPacketQ{};
        for (int i = 0; i < BootPacketSize; ++i)
            RxPacketQ[size_t(i)] = rx.GetRxByte();
        if (m_windows.formPICUpgrade)
            m_windows.formPICUpgrade->GetHIDPacket(RxPacketQ);
    }
}

void TformMain::WriteHEXFileDir(const QString &DirStr) {
    IniFile ConfigFile(AppPaths::iniFile());
    ConfigFile.WriteString(QStringLiteral("Setup"), QStringLiteral("HEX File Dir"), DirStr);
}
