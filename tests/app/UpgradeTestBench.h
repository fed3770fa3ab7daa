#pragma once

// The firmware upgrade as the user meets it: the program's real windows on the virtual bench,
// the user's answers to dialogs, and the steps taken while the modal upgrade window runs.

#include "app/AppWindows.h"
#include "app/DesktopNotifier.h"
#include "app/Main.h"
#include "app/PICUpgrade.h"
#include "app/StatusBar.h"
#include "app/UserPrompts.h"
#include "link/EventWait.h"
#include "link/SerialProcesses.h"
#include "link/TimeBase.h"
#include "settings/AppPaths.h"
#include "sim/FirmwareImage.h"
#include "sim/VirtualBench.h"
#include "sim/VirtualBoard.h"
#include "sim/VirtualBootloader.h"
#include "sim/VirtualHidController.h"
#include "upgrade/BootloaderState.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace upgrade_test {

// The clock runs five times faster: a response time-out of 1000 program ms takes 200 ms,
// still ample for a reply of the virtual bootloader on a busy machine.
inline constexpr double TestTimeScale = 0.2;

// Answers the program's dialogs as the test says, and remembers what was asked.
class ScriptedPrompts : public UserPrompts {
  public:
    struct FileQuestion {
        QString title;
        QString directory;
        QString filter;
    };

    void error(QWidget *, const QString &text) override { errors << text; }
    void confirmOk(QWidget *, const QString &text) override { notices << text; }
    bool confirmOkCancel(QWidget *, const QString &text) override {
        confirmations << text;
        return confirmAnswer;
    }
    QString openFileName(QWidget *, const QString &title, const QString &directory,
                         const QString &filter) override {
        fileQuestions.push_back({title, directory, filter});
        return files.isEmpty() ? QString() : files.takeFirst();
    }

    bool confirmAnswer = true;
    // Chosen in turn by the file dialogs; an empty list cancels.
    QStringList files;
    QStringList errors;
    QStringList notices;
    QStringList confirmations;
    std::vector<FileQuestion> fileQuestions;
};

// The user's steps while a modal window runs the event loop: each step waits for its
// condition, then acts. Each action runs from a timer of its own, so an action that waits
// inside (Program, Verify) does not hold up the next step's condition.
class UserStory : public QObject {
  public:
    UserStory &when(const QString &what, std::function<bool()> condition,
                    std::function<void()> action = {}) {
        m_steps.push_back({what, std::move(condition), std::move(action)});
        return *this;
    }

    // Runs the event loop until every step has acted and its action has returned. After
    // realMs real milliseconds the rescue runs (it should end any modal window, e.g. by
    // unplugging the bootloader) and the story fails, naming the step it stuck at.
    ::testing::AssertionResult run(int realMs, const std::function<void()> &rescue) {
        QElapsedTimer clock;
        clock.start();
        bool timedOut = false;
        QTimer poll;
        poll.setInterval(1);
        QObject::connect(&poll, &QTimer::timeout, this, [&] {
            if (m_next < m_steps.size() && m_steps[m_next].condition()) {
                const std::function<void()> action = m_steps[m_next].action;
                ++m_next;
                if (action) {
                    ++m_running;
                    QTimer::singleShot(0, this, [this, action] {
                        action();
                        --m_running;
                    });
                }
            }
            if (!timedOut && clock.elapsed() > realMs) {
                timedOut = true;
                QTimer::singleShot(0, this, rescue);
            }
        });
        poll.start();
        waitForEvents([&] { return (m_next == m_steps.size() && m_running == 0) || timedOut; }, 0);
        poll.stop();
        if (!timedOut)
            return ::testing::AssertionSuccess();
        const QString stuck = m_next < m_steps.size()
                                  ? QStringLiteral("waiting for: ") + m_steps[m_next].what
                                  : QStringLiteral("waiting for the end");
        return ::testing::AssertionFailure() << "story timed out, " << stuck.toStdString();
    }

  private:
    struct Step {
        QString what;
        std::function<bool()> condition;
        std::function<void()> action;
    };
    std::vector<Step> m_steps;
    size_t m_next = 0;
    // Actions scheduled or still running.
    int m_running = 0;
};

// Runs the event loop until the condition holds or realMs real milliseconds have passed.
inline bool waitUntil(const std::function<bool()> &condition, int realMs = 5000) {
    return waitForEvents(condition, int(realMs / TimeBase::scale()));
}

// An Intel HEX file of the bytes of image from start up to end (16 bytes a line).
inline QByteArray intelHex(const QByteArray &image, uint32_t start, uint32_t end) {
    QByteArray text;
    const auto record = [&text](uint8_t type, uint16_t address, const QByteArray &data) {
        uint8_t sum = uint8_t(data.size()) + uint8_t(address >> 8) + uint8_t(address) + type;
        QByteArray line = QByteArray(":") +
                          QByteArray::number(data.size(), 16).rightJustified(2, '0') +
                          QByteArray::number(address, 16).rightJustified(4, '0') +
                          QByteArray::number(type, 16).rightJustified(2, '0');
        for (char c : data) {
            sum += uint8_t(c);
            line += QByteArray::number(uint8_t(c), 16).rightJustified(2, '0');
        }
        line += QByteArray::number(uint8_t(-sum), 16).rightJustified(2, '0');
        text += line.toUpper() + "\r\n";
    };
    for (uint32_t a = start; a < end; a += 16)
        record(0x00, uint16_t(a), image.mid(int(a), int(std::min<uint32_t>(16, end - a))));
    record(0x01, 0, {});
    return text;
}

// A full application image for the virtual board: every byte of the program region holds
// data, with the version record the board reports after its restart.
inline QByteArray firmwareImage(uint8_t major, uint8_t minor) {
    QByteArray image(int(FirmwareImage::ProgramEnd), char(0xFF));
    for (uint32_t a = FirmwareImage::ProgramStart; a < FirmwareImage::ProgramEnd; ++a)
        image[int(a)] = char((a * 7 + 3) & 0x7F);
    FirmwareImage::writeVersion(reinterpret_cast<uint8_t *>(image.data()), size_t(image.size()),
                                {major, minor});
    return image;
}

inline bool writeFile(const QString &path, const QByteArray &content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

inline QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The program, its folder and the virtual bench, fresh for each test. Nothing is plugged
// and no window exists until the test says so.
class UpgradeBenchTest : public ::testing::Test {
  protected:
    static constexpr int StoryRealMs = 20000;

    void SetUp() override {
        TimeBase::setScale(TestTimeScale);
        resetLinkState();
        resetBootState();
        ASSERT_TRUE(m_programDir.isValid());
        AppPaths::setProgramDir(m_programDir.path());
        ASSERT_TRUE(writeFile(iniPath(), initialIni()));
        UserPrompts::setInstance(&prompts);
        makeBench();
    }

    void makeBench() {
        VirtualBoardConfig config;
        config.textLines = false;
        bench = std::make_unique<VirtualBench>(config);
        bench->setReportIntervalMs(0);
    }

    void TearDown() override {
        windows.reset();
        bench.reset();
        UserPrompts::setInstance(nullptr);
        AppPaths::setProgramDir(QString());
        TimeBase::setScale(1.0);
    }

    virtual QByteArray initialIni() const {
        return "; test set-up\r\n[Setup]\r\nDebug Window=OpenDbg\r\nVendor ID=0x1209\r\n"
               "Rudu VeDo PID=0x7A31\r\n";
    }

    // Starts the program: creates the windows, shows the main window and starts the
    // controller, as the program entry does.
    void startProgram() {
        windows = createAppWindows(*bench->controller());
        // No notification reaches the desktop of whoever runs the tests.
        windows->formMain->notifier().setBus(QDBusConnection(QStringLiteral("no bus")));
        windows->formMain->show();
        bench->controller()->start();
    }

    // Ends the program run and unplugs everything, so that the next startProgram is a new
    // run of the program.
    void endProgram() {
        windows.reset();
        bench.reset();
        resetLinkState();
        resetBootState();
        makeBench();
    }

    TformMain *mainWindow() const { return windows->formMain; }
    TformPICUpgrade *upgrade() const {
        return dynamic_cast<TformPICUpgrade *>(windows->formPICUpgrade);
    }
    QStringList console() const { return upgrade()->consoleLines(); }
    bool consoleHas(const QString &line) const { return console().contains(line); }
    bool upgradeShown() const { return upgrade() && upgrade()->isVisible(); }
    bool boardConnectedWith(const QString &firmware) const {
        return mainWindow()->sbarInfo->panelText(1).contains(firmware);
    }
    bool inBoardMode() const {
        const LinkState &link = linkState();
        return !link.BootLoaderMode && link.BootLoaderHID == nullptr && !upgradeShown();
    }

    QString iniPath() const { return AppPaths::iniFile(); }
    QString folder(const QString &name) const { return m_programDir.filePath(name); }

    // Writes a HEX file of the image's program region and returns its path.
    QString hexFile(const QString &name, const QByteArray &image) const {
        const QString path = folder(name);
        EXPECT_TRUE(writeFile(
            path, intelHex(image, FirmwareImage::ProgramStart, FirmwareImage::ProgramEnd)));
        return path;
    }

    // The rescue of a story that got stuck: the bootloader leaves, which closes the window.
    std::function<void()> unplugRescue() {
        return [this] {
            if (upgradeShown())
                bench->unplugBootloader();
        };
    }

    // Plugs the bootloader before the program starts, so that the first poll tick hands off.
    void startInBootloader() {
        bench->plugBootloader();
        startProgram();
    }

    bool connected() const {
        return upgradeShown() && consoleHas(QStringLiteral("Device bootloader connected..."));
    }

    // Starts the program with the bootloader attached and takes the user's steps once the
    // upgrade window is connected. When finished() holds, the bootloader leaves and the story
    // ends with the window closed.
    ::testing::AssertionResult runConnected(const std::function<void(UserStory &)> &steps,
                                            const std::function<bool()> &finished) {
        UserStory story;
        story.when(QStringLiteral("the upgrade window is connected"),
                   [this] { return connected(); });
        steps(story);
        story
            .when(QStringLiteral("the user is done"), finished,
                  [this] { bench->unplugBootloader(); })
            .when(QStringLiteral("the window closes"), [this] { return !upgradeShown(); });
        startInBootloader();
        return story.run(StoryRealMs, unplugRescue());
    }

    ScriptedPrompts prompts;
    std::unique_ptr<VirtualBench> bench;
    std::unique_ptr<AppWindows> windows;

  private:
    QTemporaryDir m_programDir;
};

} // namespace upgrade_test
