/*
 * Starts the program in a fixed order: application object, identity and file location, style,
 * device controller, windows, and only then the controller. It blocks in the event loop until the
 * main window reports that it has closed, and returns the loop's exit code.
 */
#include "Main.h"

#include "AppWindows.h"
#include "DesktopIdentity.h"
#include "LumarekApplication.h"
#include "UserPrompts.h"
#include "VisualStyle.h"
#include "link/HidApiController.h"
#include "settings/AppPaths.h"
#include "sim/VirtualBench.h"
#include "sim/VirtualHidController.h"

#include <QStringList>
#include <memory>

namespace {
const QString VirtualBoardOption = QStringLiteral("--virtual-board");
const QString FromMenuOption = QStringLiteral("--from-menu");
} // namespace

int runLumarek(int argc, char **argv) {
    LumarekApplication app(argc, argv);
    QApplication::setApplicationVersion(TformMain::GetAppVersion());
    applyApplicationIdentity();
    AppPaths::setStartedFromMenu(QCoreApplication::arguments().contains(FromMenuOption));
    // The main window's close ends the program, whichever other windows are open.
    QApplication::setQuitOnLastWindowClosed(false);

    // A failed style is not fatal: the user sees the error and the start goes on.
    QString styleError;
    if (!applyVisualStyle(app, &styleError))
        UserPrompts::instance().error(nullptr, styleError);

    // One of these two owns the controller, according to the options; the plain pointer only
    // borrows it.
    std::unique_ptr<VirtualBench> bench;
    std::unique_ptr<HidController> hid;
    HidController *controller = nullptr;
    if (QCoreApplication::arguments().contains(VirtualBoardOption)) {
        bench = std::make_unique<VirtualBench>();
        bench->plugBoard();
        controller = bench->controller();
    } else {
        hid = std::make_unique<HidApiController>();
        controller = hid.get();
    }

    std::unique_ptr<AppWindows> windows = createAppWindows(*controller);
    QObject::connect(windows->formMain, &TformMain::closed, &app, &QCoreApplication::quit);
    windows->formMain->show();
    // Started last: the arrival handlers write to the Command Window.
    controller->start();

    const int result = QApplication::exec();
    // The windows hold a reference to the controller, so they are destroyed while its owner still
    // lives.
    windows.reset();
    return result;
}
