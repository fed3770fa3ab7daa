// The upgrade window's commands against the virtual bootloader, through the program's real
// hand-off.

#include "UpgradeTestBench.h"

#include "app/UpgradeToolIcons.h"
#include "upgrade/PICUpgradeUtils.h"

#include <QAction>
#include <QElapsedTimer>
#include <QKeySequence>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <utility>

namespace upgrade_test {
namespace {

using UpgradeWindow = UpgradeBenchTest;

// Reads the image number kept as a dynamic property on the Verify button. A property that was not
// set reads as 0, so the tests start their own variables at -1 to tell "not read yet" from an
// image number.
int verifyImage(const TformPICUpgrade *window) {
    return window->tbtnVerify->property("ImageIndex").toInt();
}

// The console lines written since the first one equal to `from` (inclusive).
QStringList linesFrom(const QStringList &lines, const QString &from) {
    // The match is on the whole line, and the first one counts. Without the check for -1, mid(-1)
    // would hand back the complete list, and a missing start line would show up as a confusing
    // difference instead of an empty list.
    const qsizetype at = lines.indexOf(from);
    return at < 0 ? QStringList() : lines.mid(at);
}

// The values that belong to the moment of connecting are taken in a story step, while the
// bootloader is still attached. The buffers are checked after the run, which works because closing
// the window does not destroy it; windows lives until TearDown or endProgram.
TEST_F(UpgradeWindow, ConnectingSizesBothImagesAndGreysTheVerifyButton) {
    // Doubles as the end signal: finished() holds once the step has replaced -1 by an image
    // number, and only then is the bootloader unplugged.
    int imageAtConnect = -1;
    QStringList lines;
    ASSERT_TRUE(runConnected(
        [&](UserStory &story) {
            story.when(
                QStringLiteral("ready"), [] { return true; },
                [&] {
                    imageAtConnect = verifyImage(upgrade());
                    lines = console();
                });
        },
        [&] { return imageAtConnect >= 0; }));

    EXPECT_EQ(lines, QStringList{"Device bootloader connected..."});
    EXPECT_EQ(upgrade()->RAMBufferSize, 0x8080);
    // Both images have RAMBufferSize entries, 0x8080, which is 0x80 more than the 0x8000 where the
    // program region ends. Each entry starts as 0xFF, so addresses that a HEX file leaves out keep
    // that value.
    EXPECT_EQ(bootState().ProgramData, ProgramDataType(0x8080, 0xFF));
    EXPECT_EQ(bootState().ReadBackData, ProgramDataType(0x8080, 0xFF));
    EXPECT_EQ(imageAtConnect, UpgradeToolIcons::CheckGreyed);
    EXPECT_FALSE(upgrade()->HexImportGood());
}

// Four opens in one session: good, bad checksum, good again, cancelled. The order matters, because
// each failure follows a success and so has to turn a green button grey again.
TEST_F(UpgradeWindow, VerifyButtonShowsWhetherTheLastOpenImportedAFile) {
    // The second line's checksum is off by one digit.
    QByteArray badHex = intelHex(firmwareImage(2, 0), 0x1000, 0x1040);
    const int checksumDigit = int(badHex.indexOf("\r\n", badHex.indexOf("\r\n") + 2)) - 1;
    // The replacement is a valid hex digit that differs from the old one, so the import has to
    // fail on the checksum and not on an unreadable number.
    badHex[checksumDigit] = badHex[checksumDigit] == '0' ? '1' : '0';
    const QString good = hexFile(QStringLiteral("good.hex"), firmwareImage(2, 0));
    const QString bad = folder(QStringLiteral("bad.hex"));
    ASSERT_TRUE(writeFile(bad, badHex));
    // The file dialog takes these from the front, one for each open. The null string at the end is
    // what a cancelled dialog returns.
    prompts.files << good << bad << good << QString();

    std::vector<std::pair<QString, int>> seen;
    // Adds a step that waits for the expected line and then notes the last console line with the
    // button's image. The text is captured by value because the condition runs long after this
    // call has returned. The wait is satisfied by a line from an earlier open too, so it suits
    // only the first appearance of a text.
    const auto openThenNote = [&](UserStory &story, const QString &expected) {
        story.when(
            QStringLiteral("the open is done: ") + expected,
            [&, expected] { return console().count(expected) > 0 && !upgrade()->isBusy(); },
            [&] { seen.emplace_back(console().last(), verifyImage(upgrade())); });
    };
    ASSERT_TRUE(runConnected(
        [&](UserStory &story) {
            story.when(
                QStringLiteral("ready"), [] { return true; },
                [&] { upgrade()->tbtnFileOpen->click(); });
            openThenNote(story, QStringLiteral("Hex File imported successfully."));
            story.when(
                QStringLiteral("again"), [] { return true; },
                [&] { upgrade()->tbtnFileOpen->click(); });
            openThenNote(story, QStringLiteral("Error: Line checksum is bad"));
            story.when(
                QStringLiteral("again"), [] { return true; },
                [&] { upgrade()->tbtnFileOpen->click(); });
            // The success line is already in the console from the first open, so openThenNote
            // would pass at once here. Counting to 2 waits for the third open itself.
            story.when(
                QStringLiteral("the good file again"),
                [&] { return console().count("Hex File imported successfully.") == 2; },
                [&] { seen.emplace_back(console().last(), verifyImage(upgrade())); });
            story.when(
                QStringLiteral("and cancel"), [] { return true; },
                [&] { upgrade()->tbtnFileOpen->click(); });
            openThenNote(story, QStringLiteral("No file selected!"));
        },
        [&] { return seen.size() == 4; }));

    // One pair for each open: the last console line and the button's image. A cancelled open greys
    // the button just as a bad file does, although a good file had been imported before it.
    const std::vector<std::pair<QString, int>> expected = {
        {"Hex File imported successfully.", UpgradeToolIcons::CheckGreen},
        {"Error: Line checksum is bad", UpgradeToolIcons::CheckGreyed},
        {"Hex File imported successfully.", UpgradeToolIcons::CheckGreen},
        {"No file selected!", UpgradeToolIcons::CheckGreyed},
    };
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(seen[i].first, expected[i].first) << "open " << i;
        EXPECT_EQ(seen[i].second, expected[i].second) << "open " << i;
    }
}

// Two routes to the same command, the shortcut and the menu item. Each must end in a successful
// import, and each must have asked for a file of its own.
TEST_F(UpgradeWindow, CtrlOAndTheOptionsMenuOpenAFileAsTheToolButtonDoes) {
    const QString good = hexFile(QStringLiteral("good.hex"), firmwareImage(2, 0));
    prompts.files << good << good;
    ASSERT_TRUE(runConnected(
        [&](UserStory &story) {
            story.when(
                QStringLiteral("ready"), [&] { return !upgrade()->isBusy(); },
                [&] {
                    // Qt matches a window shortcut only in the active window. The key is then sent
                    // to the console widget, which shows that the text field does not keep Ctrl+O
                    // for itself.
                    upgrade()->activateWindow();
                    QTest::keyClick(upgrade()->memoUpgradeConsole, Qt::Key_O, Qt::ControlModifier);
                });
            story.when(
                QStringLiteral("the file from Ctrl+O is imported"),
                [&] {
                    // The count tells the first import from the second, and waiting for isBusy()
                    // to clear keeps the menu item from being triggered while the first open is
                    // still at work.
                    return console().count("Hex File imported successfully.") == 1 &&
                           !upgrade()->isBusy();
                },
                [&] { upgrade()->menuOpenFile->trigger(); });
        },
        [&] {
            return console().count("Hex File imported successfully.") == 2 && !upgrade()->isBusy();
        }));

    EXPECT_EQ(prompts.fileQuestions.size(), 2u);
    EXPECT_EQ(upgrade()->menuOpenFile->shortcut(), QKeySequence(QKeySequence::Open));
    EXPECT_TRUE(upgrade()->menuOptions->actions().contains(upgrade()->menuOpenFile));
}

// The same records are written with CR, CRLF and LF line ends and must give the same image. The
// files go through the disk and the window's own open command, so a conversion of line ends while
// reading would show up here.
TEST_F(UpgradeWindow, HexFilesOnDiskAreReadWithEveryLineEndTheyHold) {
    const QByteArray image = firmwareImage(2, 0);
    const QByteArray crLf = intelHex(image, 0x1000, 0x8000);
    // QByteArray::replace changes the array it is called on, so the CR and LF variants each need a
    // copy of their own and crLf stays as it was.
    QByteArray cr = crLf;
    QByteArray lf = crLf;
    struct Case {
        QString file;
        QByteArray content;
        QString result;
    };
    // In the stray CR case the bytes 03 10 00 00 05 06 07 add up to 25 hex, and DB brings the sum
    // to 100 hex, so the checksum itself is right. Only the CR in the middle can make the line
    // fail.
    const std::vector<Case> cases = {
        {"cr.hex", cr.replace("\r\n", "\r"), "Hex File imported successfully."},
        {"crlf.hex", crLf, "Hex File imported successfully."},
        {"lf.hex", lf.replace("\r\n", "\n"), "Hex File imported successfully."},
        // Without the CR the first line would be a good record of three bytes.
        {"stray-cr.hex", ":0310000005\r0607DB\r\n:00000001FF\r\n",
         "Error: Invalid hexadecimal number in line 1"},
    };
    // The paths are queued in the order of the cases, so the open with index i reads the file of
    // cases[i]. The story and the final comparison both rely on that.
    for (const Case &c : cases) {
        const QString path = folder(c.file);
        ASSERT_TRUE(writeFile(path, c.content));
        prompts.files << path;
    }

    // What one open left behind. It has to be noted before the next open, because ProgramData and
    // HexImportGood() belong to the window's single current import.
    struct Seen {
        QString line;
        bool good;
        bool imageRight;
    };
    std::vector<Seen> seen;
    // Import results so far: each open ends in one of these lines.
    const auto results = [this] {
        const QStringList lines = console();
        return int(std::count_if(lines.begin(), lines.end(), [](const QString &line) {
            return line == "Hex File imported successfully." || line.startsWith("Error: ");
        }));
    };
    ASSERT_TRUE(runConnected(
        [&](UserStory &story) {
            // The steps are built now but run later inside runConnected, so the conditions capture
            // i by value; a reference would point to a loop variable that is gone by then.
            for (size_t i = 0; i < cases.size(); ++i) {
                story.when(
                    QStringLiteral("open ") + cases[i].file,
                    [&, i] { return results() == int(i) && !upgrade()->isBusy(); },
                    [this] { upgrade()->tbtnFileOpen->click(); });
                story.when(
                    QStringLiteral("imported ") + cases[i].file,
                    [&, i] { return results() == int(i) + 1 && !upgrade()->isBusy(); },
                    [&] {
                        const ProgramDataType &data = bootState().ProgramData;
                        // Compares the 0x7000 bytes from 0x1000 up to 0x8000, the range that was
                        // written to the file. The cast matters where char is signed: a byte of
                        // 0x80 or above would be negative and never equal the uint8_t holding the
                        // same bits.
                        seen.push_back({console().last(), upgrade()->HexImportGood(),
                                        std::equal(data.begin() + 0x1000, data.begin() + 0x8000,
                                                   image.begin() + 0x1000, [](uint8_t a, char b) {
                                                       return a == uint8_t(b);
                                                   })});
                    });
            }
        },
        [&] { return seen.size() == cases.size(); }));

    ASSERT_EQ(seen.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].file.toStdString());
        EXPECT_EQ(seen[i].line, cases[i].result);
        const bool good = cases[i].result.startsWith("Hex File");
        EXPECT_EQ(seen[i].good, good);
        // The image must match only where the import is expected to succeed. For the failing file
        // the test makes no demand on the buffer's content.
        EXPECT_TRUE(seen[i].imageRight || !good);
    }
}

// An open that fails before anything is read differs from a bad file: it is reported in an error
// dialog, and the earlier import stays usable with its green button.
TEST_F(UpgradeWindow, AFileThatCannotBeOpenedIsReportedAndKeepsTheLastImport) {
    // folder() only joins names and nothing creates the folder "gone", so opening this path has to
    // fail.
    const QString missing = folder(QStringLiteral("gone/firmware.hex"));
    prompts.files << hexFile(QStringLiteral("good.hex"), firmwareImage(2, 0)) << missing;
    QStringList linesBefore;
    QStringList linesAfter;
    int imageAfter = -1;
    ASSERT_TRUE(runConnected(
        [&](UserStory &story) {
            story.when(
                QStringLiteral("ready"), [] { return true; },
                [&] { upgrade()->tbtnFileOpen->click(); });
            story.when(
                QStringLiteral("imported"),
                [&] { return consoleHas("Hex File imported successfully."); },
                [&] {
                    // The failing open writes no console line that a later step could wait for.
                    // Both snapshots are therefore taken around the click in one action, which
                    // relies on click() returning after the failed open has been dealt with.
                    linesBefore = console();
                    upgrade()->tbtnFileOpen->click();
                    linesAfter = console();
                    imageAfter = verifyImage(upgrade());
                });
        },
        [&] { return imageAfter >= 0; }));

    ASSERT_EQ(prompts.errors.size(), 1);
    EXPECT_TRUE(prompts.errors[0].contains(QDir::toNativeSeparators(missing)))
        << prompts.errors[0].toStdString();
    // The same open is made to fail here to get the system's own reason, so the test does not
    // depend on the wording or language of the message.
    QFile platform(missing);
    ASSERT_FALSE(platform.open(QIODevice::ReadOnly));
    EXPECT_TRUE(prompts.errors[0].contains(platform.errorString()))
        << prompts.errors[0].toStdString();
    EXPECT_EQ(linesAfter, linesBefore);
    EXPECT_EQ(imageAfter, UpgradeToolIcons::CheckGreen);
    EXPECT_TRUE(upgrade()->HexImportGood());
}

// Each way to start the two commands runs in a program session of its own. Program and Verify give
// different reasons, and neither may send a report to the bootloader.
TEST_F(UpgradeWindow, ProgramAndVerifyWithoutAGoodImportSayWhyAndSendNothing) {
    struct Case {
        const char *command;
        std::function<void(TformPICUpgrade *)> run;
        QString line;
    };
    const std::vector<Case> cases = {
        {"Program button", [](TformPICUpgrade *w) { w->tbtnProgram->click(); },
         "Must select a hex file first!"},
        {"Program menu", [](TformPICUpgrade *w) { w->menuProgram->trigger(); },
         "Must select a hex file first!"},
        {"Verify button", [](TformPICUpgrade *w) { w->tbtnVerify->click(); }, "No file selected!"},
        {"Verify menu", [](TformPICUpgrade *w) { w->menuVerify->trigger(); }, "No file selected!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        qsizetype reportsBefore = -1;
        qsizetype reportsAfter = -1;
        QStringList lines;
        ASSERT_TRUE(runConnected(
            [&](UserStory &story) {
                story.when(
                    QStringLiteral("ready"), [] { return true; },
                    [&] {
                        // The reports of the connection itself are already in the list, so the
                        // test compares counts and does not expect an empty list.
                        reportsBefore = bench->bootloader()->writtenReports().size();
                        c.run(upgrade());
                    });
            },
            [&] {
                // The first console line is the connection message, so a second one means that the
                // command has answered. The count and the lines are noted right here, because the
                // step's action unplugs the bootloader next.
                if (console().size() < 2)
                    return false;
                reportsAfter = bench->bootloader()->writtenReports().size();
                lines = console();
                return true;
            }));
        EXPECT_EQ(lines, (QStringList{"Device bootloader connected...", c.line}));
        EXPECT_EQ(reportsAfter, reportsBefore);
        // Gives the next case an empty console and a new bootloader. It also destroys the window,
        // so whatever is read from the window must be read before this call.
        endProgram();
    }
}

// The changed bytes sit at 0x1000 and 0x7FFF, the two ends of the program region. A comparison
// that starts one byte late or stops one byte early would pass one of these cases wrongly.
TEST_F(UpgradeWindow, VerifyComparesTheWholeProgramRegion) {
    struct Case {
        const char *name;
        std::function<void(TformPICUpgrade *)> run;
        int changedAddress; // -1: the device holds the image unchanged
        QString result;
    };
    const std::vector<Case> cases = {
        {"identical, button", [](TformPICUpgrade *w) { w->tbtnVerify->click(); }, -1,
         "Verify passed!"},
        {"identical, menu", [](TformPICUpgrade *w) { w->menuVerify->trigger(); }, -1,
         "Verify passed!"},
        {"last byte differs", [](TformPICUpgrade *w) { w->tbtnVerify->click(); }, 0x7FFF,
         "Verify failed!"},
        {"first byte differs", [](TformPICUpgrade *w) { w->menuVerify->trigger(); }, 0x1000,
         "Verify failed!"},
    };
    const QByteArray image = firmwareImage(2, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray onDevice = image;
        if (c.changedAddress >= 0)
            onDevice[c.changedAddress] = char(onDevice[c.changedAddress] ^ 0x01);
        // The image is indexed by address, so its first 0x1000 bytes are skipped to put byte
        // 0x1000 at flash address 0x1000. This is repeated in each round because endProgram builds
        // a new bench, and it comes before runConnected plugs the bootloader.
        bench->bootloader()->loadFlash(0x1000, onDevice.mid(0x1000));
        prompts.files << hexFile(QStringLiteral("fw.hex"), image);
        ASSERT_TRUE(runConnected(
            [&](UserStory &story) {
                story.when(
                    QStringLiteral("ready"), [] { return true; },
                    [&] { upgrade()->tbtnFileOpen->click(); });
                story.when(
                    QStringLiteral("imported"),
                    [&] { return consoleHas("Hex File imported successfully."); },
                    [&] { c.run(upgrade()); });
            },
            [&] { return consoleHas("Verify passed!") || consoleHas("Verify failed!"); }));
        // The lines before the verify belong to the connection and the import. Cutting them off
        // leaves the three lines that the verify itself must write, in this order and with nothing
        // after them.
        EXPECT_EQ(
            linesFrom(console(), "Beginning verify, please wait....."),
            (QStringList{"Beginning verify, please wait.....", "Downloaded PIC Data", c.result}));
        endProgram();
    }
}

// The listing ends with a line of one blank, so waiting for that line means that the whole reply
// has been printed. The scroll bar policy is read before the command as well, to show that the
// command is what turns it on.
TEST_F(UpgradeWindow, DeviceInfoShowsTheQueryReplyWithAScrollBar) {
    Qt::ScrollBarPolicy before = Qt::ScrollBarAsNeeded;
    ASSERT_TRUE(runConnected(
        [&](UserStory &story) {
            story.when(
                QStringLiteral("ready"), [] { return true; },
                [&] {
                    before = upgrade()->memoUpgradeConsole->verticalScrollBarPolicy();
                    upgrade()->menuGetdeviceInfo->trigger();
                });
        },
        [&] { return consoleHas(" "); }));

    EXPECT_EQ(before, Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(upgrade()->memoUpgradeConsole->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // The field size 3A is 58, the number of data bytes in one block. The program memory starts at
    // 1000 and is 7000 long, so it ends just below 8000, which matches the region the other tests
    // write and compare.
    EXPECT_EQ(console(), (QStringList{
                             "Device bootloader connected...",
                             "-----> DEVICE INFO <-----",
                             "Packet Data Field Size:3A",
                             "Bytes Per Address:     01",
                             "Version Flag:          01",
                             "Memory Type:           Program",
                             "Address start:         00001000",
                             "Address length:        00007000",
                             "Memory Type:           Configuration",
                             "Address start:         00300000",
                             "Address length:        0000000E",
                             " ",
                         }));
}

// The Config7H line is the last of the listing, so its arrival marks the end of the reply. The
// application version 0106 is major 01 and minor 06.
TEST_F(UpgradeWindow, ExtendedDeviceInfoShowsTheExtendedReply) {
    ASSERT_TRUE(runConnected(
        [&](UserStory &story) {
            story.when(
                QStringLiteral("ready"), [] { return true; },
                [&] { upgrade()->menuExtDeviceInfo->trigger(); });
        },
        [&] { return consoleHas("Config7H Mask:         40"); }));

    EXPECT_EQ(upgrade()->memoUpgradeConsole->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(console(),
              (QStringList{
                  "Device bootloader connected...",  "-----> Extended DEVICE INFO <-----",
                  "Bootloader Size:       1000",     "Application Version:   0106",
                  "Signature Address:     00001006", "Signature Value:       600D",
                  "Erase Page Size:       00000040", "Config1L Mask:         3F",
                  "Config1H Mask:         CF",       "Config2L Mask:         3F",
                  "Config2H Mask:         1F",       "Config3L Mask:         00",
                  "Config3H Mask:         87",       "Config4L Mask:         C5",
                  "Config4H Mask:         00",       "Config5L Mask:         0F",
                  "Config5H Mask:         C0",       "Config6L Mask:         0F",
                  "Config6H Mask:         E0",       "Config7L Mask:         0F",
                  "Config7H Mask:         40",
              }));
}

// The bootloader falls silent only after the window has connected, because connected() needs its
// answer. The extended query starts once the first has given up, so the wait for a response must
// also work a second time after it has run out.
TEST_F(UpgradeWindow, DeviceInfoOfASilentBootloaderEndsWithinTheResponseTime) {
    ASSERT_TRUE(runConnected(
        [&](UserStory &story) {
            story.when(
                QStringLiteral("ready"), [] { return true; },
                [&] {
                    bench->bootloader()->setSilent(true);
                    upgrade()->menuGetdeviceInfo->trigger();
                });
            story.when(
                QStringLiteral("no device info"),
                [&] { return consoleHas("Unable to retrieve Device info!"); },
                [&] { upgrade()->menuExtDeviceInfo->trigger(); });
        },
        [&] { return consoleHas("Unable to retrieve Ext Device info!"); }));
    EXPECT_EQ(console(),
              (QStringList{"Device bootloader connected...", "Unable to retrieve Device info!",
                           "Unable to retrieve Ext Device info!"}));
}

// Samples are taken from the bar's valueChanged signal and not by polling, so quick steps are not
// missed. The format text in force at that moment tells which pass a value belongs to.
TEST_F(UpgradeWindow, ProgressBarCountsTheBlocksOfEachPass) {
    struct Sample {
        QString format;
        int value;
        int maximum;
    };
    std::vector<Sample> samples;
    prompts.files << hexFile(QStringLiteral("fw.hex"), firmwareImage(2, 0));
    bool hiddenBefore = false;
    ASSERT_TRUE(runConnected(
        [&](UserStory &story) {
            story.when(
                QStringLiteral("ready"), [] { return true; },
                [&] {
                    hiddenBefore = upgrade()->progressUpgrade->isHidden();
                    // The window exists only after runConnected has started the program, so the
                    // connection is made in the first step and not before the run.
                    QObject::connect(upgrade()->progressUpgrade, &QProgressBar::valueChanged,
                                     upgrade(), [&](int value) {
                                         const QProgressBar *bar = upgrade()->progressUpgrade;
                                         samples.push_back({bar->format(), value, bar->maximum()});
                                     });
                    upgrade()->tbtnFileOpen->click();
                });
            story.when(
                QStringLiteral("imported"),
                [&] { return consoleHas("Hex File imported successfully."); },
                [&] { upgrade()->tbtnProgram->click(); });
        },
        [&] { return consoleHas("Verify passed!") && !upgrade()->isBusy(); }));

    EXPECT_TRUE(hiddenBefore);
    EXPECT_TRUE(upgrade()->progressUpgrade->isHidden());
    // 0x7000 bytes in blocks of 58: 494 whole blocks and a last one of 20 bytes.
    constexpr int Blocks = 495;
    for (const QString &format : {QStringLiteral("Programming: block %v of %m"),
                                  QStringLiteral("Verifying: block %v of %m")}) {
        SCOPED_TRACE(format.toStdString());
        std::vector<int> values;
        // The maximum is checked too, so values that arrive while the bar has another range are
        // left out. Repeated values pass the sort check, but a value that goes back does not, and
        // the last one must be the full 495.
        for (const Sample &s : samples) {
            if (s.format == format && s.maximum == Blocks)
                values.push_back(s.value);
        }
        ASSERT_FALSE(values.empty());
        EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
        EXPECT_LE(values.front(), 1);
        EXPECT_EQ(values.back(), Blocks);
    }
}

// A bootloader that takes 3 ms per report, each way: every block written waits for the
// wire, so the programming takes the time of its blocks and the read-back's first reply
// comes as soon as the bootloader has read the request, not after a queue of blocks.
TEST_F(UpgradeWindow, ASlowBootloaderIsProgrammedAtItsPaceAndPassesVerify) {
    constexpr int ReportRealMs = 3;
    // The bench counts in program time, which runs at a scale of 0.2. So 3 real ms are passed as 3
    // / 0.2 = 15 program ms.
    bench->setReportIntervalMs(int(ReportRealMs / TestTimeScale));
    prompts.files << hexFile(QStringLiteral("fw.hex"), firmwareImage(2, 0));
    QElapsedTimer clock;
    qint64 programDoneMs = -1;
    ASSERT_TRUE(runConnected(
        [&](UserStory &story) {
            story
                .when(
                    QStringLiteral("ready"), [] { return true; },
                    [&] { upgrade()->tbtnFileOpen->click(); })
                .when(
                    QStringLiteral("imported"),
                    [&] { return consoleHas("Hex File imported successfully."); },
                    [&] {
                        clock.start();
                        upgrade()->tbtnProgram->click();
                    })
                .when(QStringLiteral("programmed"), [&] {
                    if (!consoleHas("Program Complete!"))
                        return false;
                    // Read inside the condition, at the first poll that sees the line, so that no
                    // time for scheduling an action is added. A condition that has held is not
                    // asked again, so the value is set once.
                    programDoneMs = clock.elapsed();
                    return true;
                });
        },
        [&] {
            return (consoleHas("Verify passed!") || consoleHas("Verify failed!")) &&
                   !upgrade()->isBusy();
        }));
    EXPECT_TRUE(consoleHas("Verify passed!")) << console().join('\n').toStdString();
    // The erase and then 495 blocks of 58 bytes, each on the wire for its report time.
    constexpr int Blocks = 495;
    // 495 blocks at 3 ms make at least 1485 ms. There is only a lower limit, so a busy machine
    // cannot fail the test, while a program that merely queues its blocks and reports completion
    // early does.
    EXPECT_GE(programDoneMs, Blocks * ReportRealMs);
}

TEST_F(UpgradeWindow, CommandsAreDisabledWhileAnOperationRuns) {
    // Collects four tool buttons and then five menu actions. The lists of nine values below must
    // grow with it when a command is added, or the vectors differ in length and compare unequal.
    const auto commandsEnabled = [this] {
        std::vector<bool> states;
        for (const QToolButton *b : {upgrade()->tbtnFileOpen, upgrade()->tbtnProgram,
                                     upgrade()->tbtnVerify, upgrade()->tbtnClose})
            states.push_back(b->isEnabled());
        for (const QAction *a :
             {upgrade()->menuGetdeviceInfo, upgrade()->menuExtDeviceInfo, upgrade()->menuVerify,
              upgrade()->menuReset, upgrade()->menuProgram})
            states.push_back(a->isEnabled());
        return states;
    };
    const std::vector<bool> allOn(9, true);
    const std::vector<bool> allOff(9, false);
    std::vector<bool> idle, erasing, after;
    prompts.files << hexFile(QStringLiteral("fw.hex"), firmwareImage(2, 0));
    // A long erase keeps the operation running well past its console line, so the next step can
    // read the commands while they are still locked.
    bench->bootloader()->setEraseTimeMs(2000);
    ASSERT_TRUE(runConnected(
        [&](UserStory &story) {
            story.when(
                QStringLiteral("ready"), [] { return true; },
                [&] { upgrade()->tbtnFileOpen->click(); });
            story.when(
                QStringLiteral("imported"),
                [&] { return consoleHas("Hex File imported successfully."); },
                [&] {
                    idle = commandsEnabled();
                    upgrade()->tbtnProgram->click();
                });
            story.when(
                QStringLiteral("erasing"),
                [&] { return consoleHas("Erase Device...Please be patient"); },
                [&] { erasing = commandsEnabled(); });
        },
        [&] {
            // "Verify passed!" alone is not enough, since the window may still be busy when it
            // writes that line. The states are noted once isBusy() has cleared and before the
            // bootloader is unplugged.
            if (!consoleHas("Verify passed!") || upgrade()->isBusy())
                return false;
            after = commandsEnabled();
            return true;
        }));
    EXPECT_EQ(idle, allOn);
    EXPECT_EQ(erasing, allOff);
    EXPECT_EQ(after, allOn);
}

TEST_F(UpgradeWindow, ClosingDuringAVerifyWaitsForItsEnd) {
    prompts.files << hexFile(QStringLiteral("fw.hex"), firmwareImage(2, 0));
    // Slow enough that the close surely comes while the read-back runs.
    bench->setReportIntervalMs(5);
    bool stillShownAfterClose = false;
    QStringList lines;
    // The story is built by hand because runConnected would unplug the bootloader at the end. Here
    // the window has to close because of the earlier close request alone.
    UserStory story;
    story
        .when(
            QStringLiteral("connected"), [this] { return connected(); },
            [&] { upgrade()->tbtnFileOpen->click(); })
        .when(
            QStringLiteral("imported"),
            [&] { return consoleHas("Hex File imported successfully."); },
            [&] { upgrade()->tbtnVerify->click(); })
        .when(
            QStringLiteral("verifying"),
            [&] { return consoleHas("Beginning verify, please wait....."); },
            [&] {
                // The close request is made while the verify still waits inside its own action.
                // The window must stay visible right after it and go away later without being
                // asked again.
                upgrade()->close();
                stillShownAfterClose = upgrade()->isVisible();
            })
        .when(
            QStringLiteral("the window closes"), [&] { return !upgradeShown(); },
            [&] { lines = console(); });
    startInBootloader();
    ASSERT_TRUE(story.run(StoryRealMs, unplugRescue()));

    EXPECT_TRUE(stillShownAfterClose);
    ASSERT_FALSE(lines.isEmpty());
    // The result line comes last, so the verify ran to its end before the window closed.
    EXPECT_EQ(lines.last(), QStringLiteral("Verify failed!")); // the device was never programmed
    // The bootloader is still attached, so closing the window does not end bootloader mode.
    EXPECT_TRUE(linkState().BootLoaderMode);
}

TEST_F(UpgradeWindow, PacketsThatAreNoReplyChangeNothing) {
    startProgram();
    // upgrade() is a dynamic_cast and gives null for a window of another type, so this check comes
    // before the calls through it.
    ASSERT_NE(upgrade(), nullptr);
    BootloaderState &boot = bootState();
    // Cleared before the copy is taken, so that a packet wrongly accepted as a reply would turn
    // the flag on and be noticed.
    boot.PICResponseReceived = false;
    const BootloaderState before = boot;
    // The codes 0x02, 0x07, 0x09, 0x0A and 0x0C are absent from this list, so the test makes no
    // statement about them.
    for (uint8_t code : {0x00, 0x01, 0x03, 0x04, 0x05, 0x06, 0x08, 0x0B, 0x0D, 0xFF}) {
        THIDPktData packet{};
        // The fill gives the packet a recognisable content, so a copy into one of the reply
        // buffers would show as a difference. The code is written afterwards because fill() covers
        // the first byte too.
        packet.fill(0x5A);
        packet[0] = code;
        upgrade()->GetHIDPacket(packet);
    }
    EXPECT_FALSE(boot.PICResponseReceived);
    EXPECT_EQ(boot.BootInfo, before.BootInfo);
    EXPECT_EQ(boot.ExtBootInfo, before.ExtBootInfo);
    EXPECT_EQ(boot.GetDataReply, before.GetDataReply);
    EXPECT_TRUE(console().isEmpty());
}

TEST_F(UpgradeWindow, ResponseTimeOutCountsFromTheFirstRequest) {
    // Real time, so that a busy machine cannot stretch the half second into a whole one.
    TimeBase::setScale(1.0);
    startProgram();
    TformPICUpgrade *window = upgrade();
    QTimer *timer = window->timerPICResponse;
    EXPECT_FALSE(timer->isActive());

    // Set by hand so that the next call can be seen to clear it. SetTimerPICExpired(false) does
    // two things for a new request: it forgets the last response and makes sure that the timer
    // runs.
    bootState().PICResponseReceived = true;
    window->SetTimerPICExpired(false);
    EXPECT_TRUE(timer->isActive());
    EXPECT_FALSE(bootState().PICResponseReceived);
    const int full = timer->remainingTime();

    // Some time passes; a second request does not restart the timer.
    waitUntil([] { return false; }, 50);
    bootState().PICResponseReceived = true;
    window->SetTimerPICExpired(false);
    EXPECT_FALSE(bootState().PICResponseReceived);
    // The second request cleared the flag again but left the timer alone, so less time remains
    // than at the first reading. A restart would have put it back to about the full time.
    EXPECT_LT(timer->remainingTime(), full);

    // Waiting runs the event loop, without which the timer could not fire. Its expiry must set the
    // flag and also leave the timer stopped.
    EXPECT_TRUE(waitUntil([&] { return window->TimerPICExpired(); }, 5000));
    EXPECT_FALSE(timer->isActive());

    window->SetTimerPICExpired(false);
    // After an expiry the timer can be armed again, and passing true then stops it at once without
    // waiting for the time to run out.
    window->SetTimerPICExpired(true);
    EXPECT_FALSE(timer->isActive());
}

} // namespace
} // namespace upgrade_test
