#pragma once

// The program's main window on the virtual bench, as the user meets it: a program folder
// with its INI file, the real windows, the board on the bench, and a scripted user who
// answers the program's message boxes.

#include "app/AppWindows.h"
#include "app/Main.h"
#include "app/UpgradeWindowPort.h"
#include "app/UserPrompts.h"
#include "link/SerialProcesses.h"
#include "sim/BoardPacketFrame.h"
#include "sim/VirtualBench.h"
#include "sim/VirtualBoardConfig.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <vector>

class QWidget;
class VirtualBoard;

// Readable QStrings in test failures.
inline void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}

namespace main_test {

// The program clock runs ten times faster: a handshake attempt of 2000 ms takes 200 ms.
inline constexpr double TimeScale = 0.1;

// The INI file of a set-up with the virtual board and the Command Window unlocked.
QByteArray boardIni(const QByteArray &debugWindow = "OpenDbg");

// What the program asked the user, in order; answers are scripted.
class ScriptedPrompts : public UserPrompts {
  public:
    struct Asked {
        QString kind; // "error", "confirmOk" or "confirmOkCancel"
        QString text;
        // The modal window that was up when the box appeared (null: none).
        QPointer<QWidget> modal;
        // Lines the Command Window held at that moment.
        int consoleLines = 0;
    };

    void error(QWidget *, const QString &text) override;
    void confirmOk(QWidget *, const QString &text) override;
    bool confirmOkCancel(QWidget *, const QString &text) override;
    QString openFileName(QWidget *, const QString &, const QString &, const QString &) override {
        return {};
    }

    QStringList texts(const QString &kind) const;

    std::vector<Asked> asked;
    bool okCancelAnswer = true;
    std::function<int()> consoleLineCount;
};

// Stands in for the firmware upgrade window: records what the main window hands it.
class RecordingUpgradeWindow : public UpgradeWindowPort {
  public:
    // Returns at once; the window counts as shown until CloseWindow.
    int ShowModal() override;
    bool isShown() const override { return shown; }
    void CloseWindow() override {
        ++closeCount;
        shown = false;
    }
    void GetHIDPacket(const THIDPktData &RxPacketQ) override;

    int showCount = 0;
    int closeCount = 0;
    bool shown = false;
    QList<QByteArray> packets;
    std::function<void()> onShow;
};

class MainWindowTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the program folder's INI file (none is there unless a test writes one).
    void writeIni(const QByteArray &content);
    QString iniPath() const;

    // Starts the program as its entry does: windows, main window shown, controller started.
    // The bench is made first with the given board; plugBoard puts it on the bus before the
    // start-up scan.
    void startProgram(bool plugBoard = true, const VirtualBoardConfig &config = quietBoard());
    static VirtualBoardConfig quietBoard();

    // Swaps in the recording stand-in for the upgrade window (the real one is put back at
    // the end of the test).
    RecordingUpgradeWindow &recordUpgradeWindow();

    // Runs the event loop until the condition holds; false after programMs program time.
    static bool waitFor(const std::function<bool()> &condition, int programMs = 60000);
    // Lets the program handle what is pending now and what follows within programMs.
    static void runFor(int programMs);

    bool waitForLine(const QString &line, int programMs = 60000);
    bool connectBoard();

    TformMain *main() const { return windows->formMain; }
    VirtualBoard *board() const;
    // The lines the program wrote to the Command Window, without the memo's empty start line.
    QStringList console() const;
    int countLines(const QString &line) const;
    // Commands the board has read, of one code (0: all).
    QList<ReceivedCommand> boardCommands(uint8_t code = 0) const;
    // Output reports written to the board (65 bytes each), in order.
    QList<QByteArray> boardReports() const;
    bool ledsLit(int panel, const QString &only) const;

    ScriptedPrompts prompts;
    std::unique_ptr<VirtualBench> bench;
    std::unique_ptr<AppWindows> windows;

  private:
    QTemporaryDir m_programDir;
    RecordingUpgradeWindow m_recording;
    UpgradeWindowPort *m_realUpgrade = nullptr;
    bool m_swapped = false;
};

// The command a report carries, as the board reads it.
QByteArray reportBytes(std::initializer_list<int> bytes);

} // namespace main_test
