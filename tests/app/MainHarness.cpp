/*
 * Runs the real application windows against a virtual bench and gives tests the means to drive and
 * observe them. SetUp() prepares the shared state (link state, time scale, program folder,
 * prompts), startProgram() builds bench and windows, and TearDown() undoes it all in an order that
 * matters. Tests then wait by running the event loop until a condition holds, and read the results
 * from the debug console, the board's record of commands, or the scripted prompts and recording
 * upgrade window that stand in for dialogs.
 */
#include "MainHarness.h"

#include "app/DebugWindow.h"
#include "app/DesktopNotifier.h"
#include "app/LedIndicator.h"
#include "link/EventWait.h"
#include "link/TimeBase.h"
#include "settings/AppPaths.h"
#include "sim/VirtualBoard.h"
#include "sim/VirtualHidController.h"

#include <QApplication>
#include <QDBusConnection>
#include <QFile>
#include <QGroupBox>

namespace main_test {

QByteArray boardIni(const QByteArray &debugWindow) {
    return "; bench set-up\r\n[Setup]\r\nDebug Window=" + debugWindow +
           "\r\nVendor ID=0x1209\r\nRudu VeDo PID=0x7A31\r\n";
}

// Opens no dialog. It records the text together with the modal window active at that moment and
// the number of console lines so far, so a test can tell what had been printed before the message
// came.
void ScriptedPrompts::error(QWidget *, const QString &text) {
    asked.push_back({QStringLiteral("error"), text, QApplication::activeModalWidget(),
                     consoleLineCount ? consoleLineCount() : 0});
}

void ScriptedPrompts::confirmOk(QWidget *, const QString &text) {
    asked.push_back({QStringLiteral("confirmOk"), text, QApplication::activeModalWidget(),
                     consoleLineCount ? consoleLineCount() : 0});
}

bool ScriptedPrompts::confirmOkCancel(QWidget *, const QString &text) {
    asked.push_back({QStringLiteral("confirmOkCancel"), text, QApplication::activeModalWidget(),
                     consoleLineCount ? consoleLineCount() : 0});
    // Answers at once with the value the test has set.
    return okCancelAnswer;
}

QStringList ScriptedPrompts::texts(const QString &kind) const {
    QStringList result;
    for (const Asked &a : asked) {
        if (a.kind == kind)
            result << a.text;
    }
    return result;
}

// Returns immediately instead of waiting for the user. The count and the flag are set before
// onShow runs, so the callback already sees the window as shown.
int RecordingUpgradeWindow::ShowModal() {
    ++showCount;
    shown = true;
    if (onShow)
        onShow();
    return 0;
}

void RecordingUpgradeWindow::GetHIDPacket(const THIDPktData &RxPacketQ) {
    // Makes a copy of the 64 bytes, so the record does not depend on the caller's packet.
    packets << QByteArray(reinterpret_cast<const char *>(RxPacketQ.data()), 64);
}

void MainWindowTest::SetUp() {
    resetLinkState();
    TimeBase::setScale(TimeScale);
    ASSERT_TRUE(m_programDir.isValid());
    AppPaths::setProgramDir(m_programDir.path());
    // A prompt may come up while the windows are still being created, and then there is no console
    // to count.
    prompts.consoleLineCount = [this] { return windows ? int(console().size()) : 0; };
    UserPrompts::setInstance(&prompts);
}

void MainWindowTest::TearDown() {
    // Puts the real upgrade window back, so the set of windows is destroyed with the pointer it
    // was created with and not with the fixture's own member.
    if (m_swapped)
        windows->formPICUpgrade = m_realUpgrade;
    // The windows go before the bench, whose controller they were created with.
    windows.reset();
    bench.reset();
    UserPrompts::setInstance(nullptr);
    AppPaths::setProgramDir(QString());
    TimeBase::setScale(1.0);
    resetLinkState();
}

void MainWindowTest::writeIni(const QByteArray &content) {
    QFile file(iniPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Follows the current program folder, so it is meaningful only after SetUp().
QString MainWindowTest::iniPath() const { return AppPaths::iniFile(); }

VirtualBoardConfig MainWindowTest::quietBoard() {
    VirtualBoardConfig config;
    config.textLines = false;
    return config;
}

void MainWindowTest::startProgram(bool plugBoard, const VirtualBoardConfig &config) {
    bench = std::make_unique<VirtualBench>(config);
    // Plugged in before the windows exist, so the program finds the board at its start.
    if (plugBoard)
        bench->plugBoard();
    windows = createAppWindows(*bench->controller());
    // No notification reaches the desktop of whoever runs the tests.
    windows->formMain->notifier().setBus(QDBusConnection(QStringLiteral("no bus")));
    windows->formMain->show();
    // Started last, when the windows are there to receive its events.
    bench->controller()->start();
}

RecordingUpgradeWindow &MainWindowTest::recordUpgradeWindow() {
    // Swaps only once; a second swap would save the recording window as the real one.
    if (!m_swapped) {
        m_realUpgrade = windows->formPICUpgrade;
        windows->formPICUpgrade = &m_recording;
        m_swapped = true;
    }
    return m_recording;
}

bool MainWindowTest::waitFor(const std::function<bool()> &condition, int programMs) {
    return waitForEvents(condition, programMs);
}

void MainWindowTest::runFor(int programMs) {
    // The condition never holds, so events are processed for the whole time.
    waitForEvents([] { return false; }, programMs);
}

// A line printed before the call counts too, so a repeated line needs countLines().
bool MainWindowTest::waitForLine(const QString &line, int programMs) {
    return waitFor([&] { return console().contains(line); }, programMs);
}

bool MainWindowTest::connectBoard() { return waitForLine(QStringLiteral("Connection complete")); }

VirtualBoard *MainWindowTest::board() const { return bench->board(); }

QStringList MainWindowTest::console() const {
    QStringList lines = windows && windows->formDebug ? windows->formDebug->lines() : QStringList();
    // Drops one leading empty line, so that value(0) is the first line the program printed.
    if (!lines.isEmpty() && lines.first().isEmpty())
        lines.removeFirst();
    return lines;
}

int MainWindowTest::countLines(const QString &line) const { return int(console().count(line)); }

QList<ReceivedCommand> MainWindowTest::boardCommands(uint8_t code) const {
    QList<ReceivedCommand> result;
    for (const ReceivedCommand &command : board()->receivedCommands()) {
        // Code 0 selects all commands.
        if (code == 0 || command.code == code)
            result << command;
    }
    return result;
}

QList<QByteArray> MainWindowTest::boardReports() const { return board()->writtenReports(); }

bool MainWindowTest::ledsLit(int panel, const QString &only) const {
    QGroupBox *box = panel == 1 ? main()->gboxChg1Status : main()->gboxChg2Status;
    const QString name = QStringLiteral("ledChg%1%2").arg(panel).arg(only);
    for (LedIndicator *led : box->findChildren<LedIndicator *>()) {
        // The named LED must be lit and the others in the box dark, so an extra light fails as
        // well as a missing one.
        if (led->isLit() != (led->objectName() == name))
            return false;
    }
    return true;
}

// Builds a report of 65 bytes, filled from the front and padded with zeros: {1, 2} gives 1, 2 and
// 63 zeros. It takes at most 65 values.
QByteArray reportBytes(std::initializer_list<int> bytes) {
    QByteArray report(65, '\0');
    int i = 0;
    for (int b : bytes)
        report[i++] = char(b);
    return report;
}

} // namespace main_test
