/*
 * Runs the whole program against a board supplied by a ScenarioTransport and plays the user's part
 * in it. SetUp prepares a results folder, the settings and recorded prompts; startProgram then
 * creates the windows and starts the controller. UserSteps waits for conditions in order and
 * triggers the action of each, while the readers at the end report what the windows and the log
 * show. TearDown saves the transcripts before it takes everything down, because they are read from
 * the live windows.
 */
#include "RoadScenario.h"

#include "app/DebugWindow.h"
#include "app/LedIndicator.h"
#include "app/Main.h"
#include "app/PICUpgrade.h"
#include "app/StatusBar.h"
#include "link/EventWait.h"
#include "link/SerialProcesses.h"
#include "link/TimeBase.h"
#include "settings/AppPaths.h"
#include "upgrade/BootloaderState.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QTimer>

namespace road_scenario {

namespace {

// The set-up of a desk with the board: its IDs and the Command Window unlocked.
const QByteArray BoardIni = "[Setup]\r\nDebug Window=OpenDbg\r\nVendor ID=0x1209\r\n"
                            "Rudu VeDo PID=0x7A31\r\n";

// A short write counts as a failure too, so SetUp does not go on with a truncated INI file.
bool writeFile(const QString &path, const QByteArray &content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// An unset and an empty variable both fall back to the current directory. SetUp calls this before
// it changes that directory, and TearDown changes it back, so the folders of successive tests do
// not nest.
QString resultsRoot() {
    const QString root = qEnvironmentVariable("LUMAREK_SCENARIO_RESULTS");
    return root.isEmpty() ? QDir::currentPath() : root;
}

} // namespace

// Returns the object itself so that steps can be chained. The action may be empty; such a step
// only waits for its condition.
UserSteps &UserSteps::when(const QString &what, std::function<bool()> condition,
                           std::function<void()> action) {
    m_steps.push_back({what, std::move(condition), std::move(action)});
    return *this;
}

::testing::AssertionResult UserSteps::run(int realMs, const std::function<void()> &rescue) {
    QElapsedTimer clock;
    clock.start();
    size_t next = 0;
    bool timedOut = false;
    // Receiver of the poll lambda, which holds references to locals of this function. The
    // connection and any zero-delay timer still queued end with it when run returns.
    QObject context;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &context, [&] {
        // Looks at one step per tick, and at a step only once those before it have been met. A
        // condition that holds briefly before its turn is therefore missed.
        if (next < m_steps.size() && m_steps[next].condition()) {
            const std::function<void()> action = m_steps[next].action;
            ++next;
            // Started from an event of its own and not inside this slot: an action may open a
            // modal dialog with a nested event loop, and Qt does not fire a timer again while its
            // handler is still running. This way the next steps are still polled while the dialog
            // is open.
            if (action)
                QTimer::singleShot(0, &context, action);
        }
        // Queues the rescue once, even though polling goes on. It can close a dialog that would
        // keep the wait below from returning.
        if (!timedOut && clock.elapsed() > realMs) {
            timedOut = true;
            QTimer::singleShot(0, &context, rescue);
        }
    });
    poll.start();
    // The limit is kept by timedOut in real milliseconds, not by the bound passed here, which
    // counts program ones.
    waitForEvents([&] { return next == m_steps.size() || timedOut; }, 0);
    poll.stop();
    if (!timedOut)
        return ::testing::AssertionSuccess();
    // Steps may still be met after the time is up, so next can equal the number of steps; with
    // three steps the index is then held at 2.
    return ::testing::AssertionFailure()
           << "timed out after " << realMs
           << " ms waiting for: " << m_steps[std::min(next, m_steps.size() - 1)].what.toStdString();
}

void RoadScenario::SetUp() {
    transport = ScenarioTransport::fromEnvironment();
    // Has to be in force before the program starts any of its waits.
    TimeBase::setScale(transport->timeScale());
    resetLinkState();
    resetBootState();

    const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
    m_folder = QDir(resultsRoot()).filePath(QString::fromLatin1(test->name()));
    // Clears what an earlier run of the same test left, so old logs cannot pass for new ones.
    QDir(m_folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(m_folder)) << m_folder.toStdString();
    // The program writes its log and data files into the current directory.
    m_previousDir = QDir::currentPath();
    QDir::setCurrent(m_folder);
    AppPaths::setProgramDir(m_folder);
    ASSERT_TRUE(writeFile(AppPaths::iniFile(), BoardIni));
    UserPrompts::setInstance(&prompts);
    std::printf("[ transport] %s; results in %s\n", qPrintable(transport->name()),
                qPrintable(m_folder));
}

void RoadScenario::TearDown() {
    // There are no windows if the test ended before startProgram. Otherwise they go before the
    // transport, whose controller they were created with.
    if (windows) {
        keepTranscripts();
        windows.reset();
    }
    transport->unplugAll();
    transport.reset();
    // The recorder is a member of this fixture and must not stay installed once the fixture is
    // gone.
    UserPrompts::setInstance(nullptr);
    AppPaths::setProgramDir(QString());
    QDir::setCurrent(m_previousDir);
    TimeBase::setScale(1.0);
}

void RoadScenario::keepTranscripts() const {
    const auto save = [this](const QString &name, const QStringList &lines) {
        writeFile(QDir(m_folder).filePath(name),
                  (lines.join(QStringLiteral("\n")) + '\n').toUtf8());
    };
    save(QStringLiteral("CommandWindow.txt"), commandWindow());
    save(QStringLiteral("UpgradeConsole.txt"), upgradeConsole());
    save(QStringLiteral("Prompts.txt"),
         QStringList{QStringLiteral("errors:")} + prompts.errors +
             QStringList{QStringLiteral("notices:")} + prompts.notices +
             QStringList{QStringLiteral("confirmations:")} + prompts.confirmations);
}

void RoadScenario::startProgram() {
    windows = createAppWindows(transport->controller());
    windows->formMain->show();
    // Started last, so the windows exist before the first device is reported.
    transport->controller().start();
}

bool RoadScenario::waitReal(const std::function<bool()> &condition, int realMs) const {
    // Turns real into program milliseconds, which is what waitForEvents takes: 1000 real ones at a
    // scale of 0.05 become 20000.
    return waitForEvents(condition, int(realMs / TimeBase::scale()));
}

// Null before startProgram, or if the form is of another type; the callers here check for it.
TformPICUpgrade *RoadScenario::upgrade() const {
    return windows ? dynamic_cast<TformPICUpgrade *>(windows->formPICUpgrade) : nullptr;
}

bool RoadScenario::upgradeShown() const { return upgrade() && upgrade()->isVisible(); }

QStringList RoadScenario::commandWindow() const {
    return windows && windows->formDebug ? windows->formDebug->lines() : QStringList();
}

QStringList RoadScenario::upgradeConsole() const {
    return upgrade() ? upgrade()->consoleLines() : QStringList();
}

QString RoadScenario::firmwarePanel() const { return mainWindow()->sbarInfo->panelText(1); }

// True if the named LED is lit and the others in the box are dark. Panel 2 with "Full" looks for
// ledChg2Full; a name that matches no LED asks for all of them to be dark.
bool RoadScenario::ledsLit(int panel, const QString &only) const {
    QGroupBox *box = panel == 1 ? mainWindow()->gboxChg1Status : mainWindow()->gboxChg2Status;
    const QString name = QStringLiteral("ledChg%1%2").arg(panel).arg(only);
    for (LedIndicator *led : box->findChildren<LedIndicator *>()) {
        if (led->isLit() != (led->objectName() == name))
            return false;
    }
    return true;
}

// A log that does not exist yet reads as empty.
QByteArray RoadScenario::logFile() const {
    QFile file(QDir(m_folder).filePath(QStringLiteral("LogFile-DareRoZI.txt")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace road_scenario
