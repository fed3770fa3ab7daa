#include "AppWindows.h"

#include "CurrentWarning.h"
#include "DebugWindow.h"
#include "EnterCurrent.h"
#include "HelpScreen.h"
#include "Main.h"
#include "UpgradeWindowPort.h"
#include "app/PICUpgrade.h"
#include "link/HidController.h"

std::unique_ptr<AppWindows> createAppWindows(HidController &controller) {
    auto windows = std::make_unique<AppWindows>();
    windows->m_controller = &controller;
    // The other windows belong to the main window, which alone owns the taskbar entry.
    TformMain *main = new TformMain(*windows, controller);
    windows->formMain = main;
    controller.setEvents(main);
    windows->formDebug = new TformDebug(main);
    windows->formCurrentWarning = new TformCurrentWarning(main);
    windows->formEnterCurrent = new TformEnterCurrent(
        windows->formCurrentWarning,
        [main](int Charger, int mA) {
            if (Charger == 2)
                main->SetChg1mAmps(mA);
            if (Charger == 1)
                main->SetChg2mAmps(mA);
        },
        main);
    windows->formHelp = new TformHelp(main);
    windows->formPICUpgrade = new TformPICUpgrade(
        main->HexFileDir, [main](const QString &DirStr) { main->WriteHEXFileDir(DirStr); }, main);
    return windows;
}

AppWindows::~AppWindows() {
    if (m_controller && m_controller->events() == formMain)
        m_controller->setEvents(nullptr);
    // An upgrade window that is not a child of the main window is deleted on its own.
    auto *upgrade = dynamic_cast<QObject *>(formPICUpgrade);
    if (formPICUpgrade && (!upgrade || upgrade->parent() != formMain))
        delete formPICUpgrade;
    delete formMain;
}
