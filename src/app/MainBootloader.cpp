#include "AppWindows.h"
#include "Main.h"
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
}

void TformMain::FWUpdate() {
    if (!UserPrompts::instance().confirmOkCancel(
            this, QStringLiteral("This will place the Corvane in the Firmware Update mode")))
        return;
    // No reply comes: the board leaves the bus and its bootloader arrives.
    sendBoardCommand(DareRoZiHID, cmdFWUpdate, {0x00});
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
    if (m_windows.formPICUpgrade)
        m_windows.formPICUpgrade->ShowModal();
    else
        qCWarning(lcMain) << "bootloader attached, but this build has no upgrade window";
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
