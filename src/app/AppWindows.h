#pragma once

#include <memory>

class HidController;
class TformCurrentWarning;
class TformDebug;
class TformEnterCurrent;
class TformHelp;
class TformMain;
class UpgradeWindowPort;

// The program's windows. Each is created once at start and lives until the end; they are
// shown and hidden, never re-created.
class AppWindows {
  public:
    AppWindows() = default;
    AppWindows(const AppWindows &) = delete;
    AppWindows &operator=(const AppWindows &) = delete;
    ~AppWindows();

    TformMain *formMain = nullptr;
    TformDebug *formDebug = nullptr;
    TformCurrentWarning *formCurrentWarning = nullptr;
    TformEnterCurrent *formEnterCurrent = nullptr;
    TformHelp *formHelp = nullptr;
    // The firmware upgrade window (TformPICUpgrade), created last.
    UpgradeWindowPort *formPICUpgrade = nullptr;

  private:
    friend std::unique_ptr<AppWindows> createAppWindows(HidController &controller);
    HidController *m_controller = nullptr;
};

// Creates the windows in the program's order: formMain (which reads the INI file and opens
// the text files), formDebug, formCurrentWarning, formEnterCurrent, formHelp, then
// formPICUpgrade. None is shown; the controller's events go to formMain, and the controller
// is left for the caller to start.
std::unique_ptr<AppWindows> createAppWindows(HidController &controller);
