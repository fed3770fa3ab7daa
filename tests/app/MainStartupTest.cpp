// Start-up of the main window, its key commands, its status bar and its INI setting.

#include "MainHarness.h"

#include "app/ColorTrackBar.h"
#include "app/CurrentWarning.h"
#include "app/DebugWindow.h"
#include "app/EnterCurrent.h"
#include "app/HelpScreen.h"
#include "app/LumarekApplication.h"
#include "app/StatusBar.h"
#include "link/HIDInterface.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <stdexcept>

using namespace main_test;

namespace {

// A file that cannot be opened reads as empty, so a missing file shows up as a failed content
// check in the caller. Relative names are looked up in the current directory.
QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// "Program Start on <date> <time>", an empty line, both ending in CR LF.
void expectStartLines(const QByteArray &content) {
    // indexOf gives -1 when there is no CR LF and 0 when the first line is empty; both stop here,
    // before the position is used below. The ASSERT leaves only this helper, so the calling test
    // goes on.
    const int firstEnd = content.indexOf("\r\n");
    ASSERT_GT(firstEnd, 0);
    EXPECT_TRUE(content.startsWith("Program Start on ")) << content.toStdString();
    // Four bytes from the first line's end cover its own CR LF and that of the empty line right
    // after it.
    EXPECT_EQ(content.mid(firstEnd, 4), QByteArray("\r\n\r\n"));
    EXPECT_FALSE(content.left(firstEnd).contains('\n'));
}

// Adds nothing to the harness fixture; it only gives these tests their own suite name.
class StartupTest : public MainWindowTest {};

TEST_F(StartupTest, WithoutIniFileTheProgramShowsItsVersionAndKnowsOnlyTheBootloader) {
    startProgram(false);
    runFor(100);

    EXPECT_TRUE(main()->isVisible());
    EXPECT_TRUE(main()->sbarInfo->isSimplePanel());
    EXPECT_EQ(main()->sbarInfo->simpleText(), QStringLiteral("Version: ") + LUMAREK_VERSION);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$"))
                    .match(main()->VersionStr)
                    .hasMatch());

    // With no INI there are no board IDs to add, so the list holds the bootloader alone. The size
    // is asserted first because the entry is then read by index.
    const std::vector<THIDInfo> &list = linkState().devices.HIDDeviceList;
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Info, QStringLiteral("Bootloader"));
    EXPECT_EQ(list[0].VIDStr, QStringLiteral("1240"));
    EXPECT_EQ(list[0].PIDStr, QStringLiteral("60"));
    // Index 0 is the bootloader's own entry here. Once the INI names a board, the index becomes 1,
    // as the product ID test below shows.
    EXPECT_EQ(main()->DareRoZiListIndex, 0);
    EXPECT_TRUE(prompts.asked.empty());

    // The Command Window has to be unlocked by the INI, so without one the key leaves it hidden.
    QTest::keyRelease(main(), Qt::Key_F12);
    EXPECT_FALSE(windows->formDebug->isVisible());

    expectStartLines(readAll(QStringLiteral("LogFile-DareRoZI.txt")));
    const QByteArray data = readAll(QStringLiteral("DataFile-DareRoZI.txt"));
    expectStartLines(data);
    // Exactly two line ends: the data file holds the start lines and nothing more after start-up.
    EXPECT_EQ(data.count("\r\n"), 2);
}

TEST_F(StartupTest, OnlyWindowMainIsVisibleAndHasItsFixedSizeAndCaption) {
    startProgram(false);
    EXPECT_EQ(main()->windowTitle(), QStringLiteral("Velmora Riva VuRa Ruvuzor"));
    EXPECT_EQ(main()->size(), QSize(526, 271));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(main()->minimumSize(), main()->maximumSize());
    EXPECT_FALSE(main()->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(main()->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(main()->font().bold());
    EXPECT_EQ(main()->font().pixelSize(), 16);
    EXPECT_FALSE(windows->formDebug->isVisible());
    EXPECT_FALSE(windows->formHelp->isVisible());
    EXPECT_FALSE(windows->formCurrentWarning->isVisible());
    EXPECT_FALSE(windows->formEnterCurrent->isVisible());
}

TEST_F(StartupTest, ABadIntegerInTheIniIsShownAndTheWindowStillOpens) {
    // 7A31 has a hex digit but neither of the prefixes 0x and $, so it does not convert to an
    // integer. The vendor ID before it is well formed, which leaves the product ID as the one
    // error.
    writeIni("[Setup]\r\nDebug Window=OpenDbg\r\nVendor ID=0x1209\r\nRudu VeDo PID=7A31\r\n");
    // Clears a log left in the folder, so that the check at the end speaks of this run only.
    QFile::remove(QStringLiteral("LogFile-DareRoZI.txt"));
    startProgram(false);

    ASSERT_EQ(prompts.texts(QStringLiteral("error")).size(), 1);
    EXPECT_TRUE(prompts.texts(QStringLiteral("error"))[0].contains(QStringLiteral("7A31")));
    EXPECT_TRUE(main()->isVisible());
    // The steps after the failing one were skipped.
    EXPECT_TRUE(main()->sbarInfo->simpleText().isEmpty());
    // The INI does say OpenDbg, yet the window stays locked: the failed conversion ended the
    // set-up before that setting took effect.
    EXPECT_FALSE(main()->DebugWindowAvailable);
    EXPECT_FALSE(QFile::exists(QStringLiteral("LogFile-DareRoZI.txt")));
}

TEST_F(StartupTest, AProductIdOfZeroIsStillABoardEntry) {
    // Both values are unusual on purpose: $F0 is the other hex prefix, 15 * 16 = 240, and a
    // product ID of 0 must not be taken for a missing key.
    writeIni("[Setup]\r\nVendor ID=$F0\r\nRudu VeDo PID=0\r\n");
    startProgram(false);
    const std::vector<THIDInfo> &list = linkState().devices.HIDDeviceList;
    ASSERT_EQ(list.size(), 2u);
    // The bootloader keeps entry 0 and the board from the INI follows it at entry 1.
    EXPECT_EQ(main()->DareRoZiListIndex, 1);
    EXPECT_EQ(list[1].VID, 0xF0);
    EXPECT_EQ(list[1].PID, 0);
    EXPECT_EQ(list[1].Info, QStringLiteral("Riva VuRA Ruvuzor"));
}

TEST_F(StartupTest, F12TogglesTheCommandWindowOnKeyReleaseWhicheverControlHasFocus) {
    writeIni(boardIni());
    startProgram(false);
    main()->btnStoreChg2Amps->setFocus();

    // The press alone must change nothing. If press and release both toggled, one keystroke would
    // open the window and close it again.
    QTest::keyPress(main()->btnStoreChg2Amps, Qt::Key_F12);
    EXPECT_FALSE(windows->formDebug->isVisible());
    QTest::keyRelease(main()->btnStoreChg2Amps, Qt::Key_F12);
    EXPECT_TRUE(windows->formDebug->isVisible());

    // Written while the window is up, then looked for after it was hidden and shown again:
    // toggling must not clear the text.
    main()->SbarInfoMsg(QStringLiteral("kept"), -1);
    QTest::keyRelease(main()->trkbarChg1, Qt::Key_F12);
    EXPECT_FALSE(windows->formDebug->isVisible());
    QTest::keyRelease(main(), Qt::Key_F12);
    EXPECT_TRUE(windows->formDebug->isVisible());
    EXPECT_TRUE(console().contains(QStringLiteral("kept")));
}

TEST_F(StartupTest, F12InTheCommandWindowHidesItAndAgainInTheMainWindowShowsIt) {
    writeIni(boardIni());
    startProgram(false);
    QTest::keyRelease(main(), Qt::Key_F12);
    ASSERT_TRUE(windows->formDebug->isVisible());

    // The key goes to the memo, the control that would have the focus there, and still has to
    // reach the toggle.
    QTest::keyRelease(windows->formDebug->memoConsole, Qt::Key_F12);
    EXPECT_FALSE(windows->formDebug->isVisible());
    QTest::keyRelease(main(), Qt::Key_F12);
    EXPECT_TRUE(windows->formDebug->isVisible());
}

TEST_F(StartupTest, F12DoesNothingUnlessTheIniSaysExactlyOpenDbg) {
    // Wrong case, a longer word that begins with the right one, and another word altogether: each
    // must leave the window locked.
    for (const QByteArray &value :
         {QByteArray("opendbg"), QByteArray("OPENDBG"), QByteArray("OpenDbg2"), QByteArray("NO")}) {
        writeIni(boardIni(value));
        startProgram(false);
        QTest::keyRelease(main(), Qt::Key_F12);
        EXPECT_FALSE(windows->formDebug->isVisible()) << value.toStdString();
        // Each round starts the program afresh. The windows go before the bench they ran on, the
        // reverse of the order in which startProgram makes them.
        windows.reset();
        bench.reset();
    }
}

TEST_F(StartupTest, QuotedIniValuesAreReadWithoutTheirQuotes) {
    writeIni("[Setup]\r\nDebug Window=\"OpenDbg\"\r\nVendor ID=\"0x1209\"\r\n"
             "Rudu VeDo PID=\"0x7A31\"\r\n");
    startProgram(true);
    // A board that connects proves both IDs were parsed despite the quotes, and the ASSERT guards
    // the reads of entry 1 below.
    ASSERT_TRUE(connectBoard());
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_EQ(linkState().devices.HIDDeviceList[1].VID, 0x1209);
    EXPECT_EQ(linkState().devices.HIDDeviceList[1].PID, 0x7A31);
    QTest::keyRelease(main(), Qt::Key_F12);
    EXPECT_TRUE(windows->formDebug->isVisible());
}

TEST_F(StartupTest, TheCommandWindowStartsWithOneEmptyLineAboveTheFirstMessage) {
    writeIni(boardIni());
    startProgram(true);
    ASSERT_TRUE(waitForLine(QStringLiteral("Riva VuRA Ruvuzor plugged in")));
    // Reads the memo directly, because console() leaves out the empty start line this test is
    // about.
    const QStringList lines = windows->formDebug->lines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0], QString());
    EXPECT_EQ(lines[1], QStringLiteral("Riva VuRA Ruvuzor plugged in"));
}

TEST_F(StartupTest, F1ShowsTheHelpWindowAndKeepsItOpen) {
    startProgram(false);
    QTest::keyRelease(main()->btnEnterChg1Amps, Qt::Key_F1);
    EXPECT_TRUE(windows->formHelp->isVisible());
    // Unlike F12, F1 is no toggle: a second release leaves the help window open.
    QTest::keyRelease(main(), Qt::Key_F1);
    EXPECT_TRUE(windows->formHelp->isVisible());
}

TEST_F(StartupTest, F11AsksBeforeTheFirmwareUpdate) {
    startProgram(false);
    // The answer must be set before the key is sent, since the prompt is answered while the key
    // release is being handled.
    prompts.okCancelAnswer = false;
    QTest::keyRelease(main(), Qt::Key_F11);
    EXPECT_EQ(
        prompts.texts(QStringLiteral("confirmOkCancel")),
        QStringList{QStringLiteral("This will place the Corvane in the Firmware Update mode")});
}

// F12 alone also works from the Command Window (above); F11 and F1 there do nothing.
TEST_F(StartupTest, F11AndF1InOtherWindowsAreNotTheMainWindowsCommands) {
    writeIni(boardIni());
    startProgram(false);
    // Shown directly instead of by F12, so that the test depends on no key other than the two it
    // sends.
    windows->formDebug->show();
    QTest::keyRelease(windows->formDebug->memoConsole, Qt::Key_F11);
    QTest::keyRelease(windows->formDebug->memoConsole, Qt::Key_F1);
    EXPECT_TRUE(windows->formDebug->isVisible());
    EXPECT_FALSE(windows->formHelp->isVisible());
    EXPECT_TRUE(prompts.asked.empty());
}

TEST_F(StartupTest, SbarInfoMsgInSingleTextAndTwoPanelModes) {
    startProgram(false);
    StatusBar *bar = main()->sbarInfo;

    // In single-text mode -1 sets the simple text, while 0 and 1 still fill their panels, although
    // the bar is not showing them.
    main()->SbarInfoMsg(QStringLiteral("single"), -1);
    main()->SbarInfoMsg(QStringLiteral("left"), 0);
    main()->SbarInfoMsg(QStringLiteral("right"), 1);
    EXPECT_TRUE(bar->isSimplePanel());
    EXPECT_EQ(bar->simpleText(), QStringLiteral("single"));
    EXPECT_EQ(bar->panelText(0), QStringLiteral("left"));
    EXPECT_EQ(bar->panelText(1), QStringLiteral("right"));

    bar->setSimplePanel(false);
    // In two-panel mode the same -1 goes to panel 0, replacing "left", and the simple text keeps
    // its old value.
    main()->SbarInfoMsg(QStringLiteral("progress"), -1);
    EXPECT_EQ(bar->simpleText(), QStringLiteral("single"));
    EXPECT_EQ(bar->panelText(0), QStringLiteral("progress"));
    EXPECT_EQ(bar->panelText(1), QStringLiteral("right"));

    // Every message reaches the Command Window, which has stayed hidden.
    EXPECT_FALSE(windows->formDebug->isVisible());
    // The list is exact and in order of sending. It also shows that the version text set at
    // start-up is not written to the Command Window.
    EXPECT_EQ(console(), (QStringList{QStringLiteral("single"), QStringLiteral("left"),
                                      QStringLiteral("right"), QStringLiteral("progress")}));
}

TEST_F(StartupTest, WriteHEXFileDirKeepsEveryOtherKeyAndComment) {
    const QByteArray original = "; Lumarek settings\r\n"
                                "[Setup]\r\n"
                                "; the board\r\n"
                                "Debug Window=OpenDbg\r\n"
                                "Vendor ID=0x1209\r\n"
                                "Rudu VeDo PID=0x7A31\r\n"
                                "Boot PID=60\r\n"
                                "\r\n"
                                "[Other]\r\n"
                                "Key With Blanks=some value\r\n";
    writeIni(original);
    startProgram(false);
    main()->WriteHEXFileDir(QStringLiteral("/home/user/hex files/"));

    // Splitting accepts LF with or without CR and empty lines are dropped, so the test checks the
    // order and text of the lines but neither their endings nor blank lines. The new key belongs
    // at the end of [Setup], before [Other].
    QStringList lines = QString::fromUtf8(readAll(iniPath())).split(QRegularExpression("\r?\n"));
    lines.removeAll(QString());
    EXPECT_EQ(lines, (QStringList{
                         QStringLiteral("; Lumarek settings"), QStringLiteral("[Setup]"),
                         QStringLiteral("; the board"), QStringLiteral("Debug Window=OpenDbg"),
                         QStringLiteral("Vendor ID=0x1209"), QStringLiteral("Rudu VeDo PID=0x7A31"),
                         QStringLiteral("Boot PID=60"),
                         QStringLiteral("HEX File Dir=/home/user/hex files/"),
                         QStringLiteral("[Other]"), QStringLiteral("Key With Blanks=some value")}));

    // The next run starts from that folder.
    windows.reset();
    bench.reset();
    startProgram(false);
    // The folder comes back exactly as written, with its closing slash.
    EXPECT_EQ(main()->HexFileDir, QStringLiteral("/home/user/hex files/"));
}

TEST_F(StartupTest, WriteHEXFileDirCreatesAMissingIniFile) {
    startProgram(false);
    // There is no file yet, so the call has to make both the file and its [Setup] section.
    main()->WriteHEXFileDir(QStringLiteral("/data/"));
    EXPECT_TRUE(readAll(iniPath()).contains("[Setup]"));
    EXPECT_TRUE(readAll(iniPath()).contains("HEX File Dir=/data/"));
}

TEST(ApplicationTest, AnExceptionFromAHandlerIsShownAndTheEventAbandoned) {
    ScriptedPrompts prompts;
    UserPrompts::setInstance(&prompts);
    // deliverGuarded turns the exception into an error prompt and returns false, so nothing is
    // thrown into the test.
    const bool delivered = LumarekApplication::deliverGuarded(
        []() -> bool { throw std::runtime_error("'12x' is not a valid integer value"); });
    // Taken out before the checks, because the prompts object is local and the static pointer must
    // not outlive it.
    UserPrompts::setInstance(nullptr);
    EXPECT_FALSE(delivered);
    EXPECT_EQ(prompts.texts(QStringLiteral("error")),
              QStringList{QStringLiteral("'12x' is not a valid integer value")});
    // A handler that does not throw has its own result passed on, and no prompt is needed.
    EXPECT_TRUE(LumarekApplication::deliverGuarded([] { return true; }));
}

} // namespace
