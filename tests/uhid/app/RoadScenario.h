#pragma once

// The program's real windows against the board, on whichever transport the run has (see
// ScenarioTransport): the same user's story in-process on the virtual bench and in the test
// machine through hidapi and uhid. Each scenario runs in a folder of its own under the
// results folder (LUMAREK_SCENARIO_RESULTS, else the current one): the program's INI file
// beside it, its log and data files, and what the Command Window and the upgrade console
// showed, written when the scenario ends.

#include "ScenarioTransport.h"

#include "app/AppWindows.h"
#include "app/UserPrompts.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

class TformMain;
class TformPICUpgrade;

namespace road_scenario {

// The firmware the stories upgrade to. The test machine hands over its own copy, readable by
// the user the stories run as, who may not enter the build folder.
inline QString sampleFirmware() {
    return qEnvironmentVariable("LUMAREK_SAMPLE_FIRMWARE", QStringLiteral(LUMAREK_SAMPLE_FIRMWARE));
}

// Answers the program's dialogs: OK to every question, the listed files to the open dialog.
class ScriptedPrompts : public UserPrompts {
  public:
    void error(QWidget *, const QString &text) override { errors << text; }
    void confirmOk(QWidget *, const QString &text) override { notices << text; }
    bool confirmOkCancel(QWidget *, const QString &text) override {
        confirmations << text;
        return true;
    }
    QString openFileName(QWidget *, const QString &, const QString &, const QString &) override {
        return files.isEmpty() ? QString() : files.takeFirst();
    }

    QStringList files;
    QStringList errors;
    QStringList notices;
    QStringList confirmations;
};

// The user's steps while the program runs its own loops (a modal window, a wait for the
// bootloader): each step waits for its condition, then acts from a timer of its own, so an
// action that waits inside does not hold up the next condition.
class UserSteps {
  public:
    UserSteps &when(const QString &what, std::function<bool()> condition,
                    std::function<void()> action = {});
    // Runs the event loop until every step has acted; fails after realMs real milliseconds,
    // naming the step it stuck at, once rescue has run (it should end any modal window).
    ::testing::AssertionResult run(int realMs, const std::function<void()> &rescue);

  private:
    struct Step {
        QString what;
        std::function<bool()> condition;
        std::function<void()> action;
    };
    std::vector<Step> m_steps;
};

class RoadScenario : public ::testing::Test {
  protected:
    // Real milliseconds a scenario may take before it fails; the test machine is emulated
    // instruction by instruction on a host that may be busy.
    static constexpr int ConnectRealMs = 30000;
    static constexpr int RoadRealMs = 120000;

    void SetUp() override;
    void TearDown() override;

    // Starts the program as its entry does: windows, main window shown, controller started.
    void startProgram();
    // Runs the event loop until the condition holds or realMs real milliseconds have passed.
    bool waitReal(const std::function<bool()> &condition, int realMs = ConnectRealMs) const;

    TformMain *mainWindow() const { return windows->formMain; }
    TformPICUpgrade *upgrade() const;
    bool upgradeShown() const;
    QStringList commandWindow() const;
    QStringList upgradeConsole() const;
    bool commandWindowHas(const QString &line) const { return commandWindow().contains(line); }
    bool upgradeConsoleHas(const QString &line) const { return upgradeConsole().contains(line); }
    QString firmwarePanel() const;
    // The panel's LEDs: only the one named is lit ("Shutdown", "Charging" …).
    bool ledsLit(int panel, const QString &only) const;
    QByteArray logFile() const;

    std::unique_ptr<ScenarioTransport> transport;
    ScriptedPrompts prompts;
    std::unique_ptr<AppWindows> windows;

  private:
    void keepTranscripts() const;

    QString m_folder;
    QString m_previousDir;
};

} // namespace road_scenario
