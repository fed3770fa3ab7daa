// The user's stories of a day with the board, on either transport: plug it in and see it
// identified, switch the chargers, upgrade its firmware and see it return with the new one.

#include "RoadScenario.h"

#include "app/Main.h"
#include "app/OnOffSwitch.h"
#include "app/PICUpgrade.h"
#include "sim/VirtualBoardConfig.h"

#include <QAction>
#include <QTest>
#include <QToolButton>

namespace road_scenario {
namespace {

// The board as the bench makes it, in-process and behind uhid alike.
const VirtualBoardConfig Board;

// What panel 1 shows of the board. An upgrade earlier in the run may have changed its
// firmware, which the board keeps as a real one would.
QString identity(int major, int minor) {
    // With identity(2, 0) the text ends in "Firmware Ver: 2.0", so a comparison against it pins
    // the exact version as well as the serial.
    return QStringLiteral("S/N: %1 Firmware Ver: %2.%3").arg(Board.serial).arg(major).arg(minor);
}

// The prefix stops just before the version digits, so any version passes while a different serial
// fails. This keeps the scenarios independent of the order they run in.
bool isIdentity(const QString &panel) {
    return panel.startsWith(QStringLiteral("S/N: %1 Firmware Ver: ").arg(Board.serial));
}

// How the log's queue dump shows printable text: each character followed by '-'.
QByteArray dumpedText(const QString &text) {
    // "UH0" becomes "U-H-0-", with a dash after the last character too. Characters outside Latin-1
    // would turn into '?', so the expected text has to stay within it.
    QByteArray row;
    for (char c : text.toLatin1())
        row += QByteArray(1, c) + '-';
    return row;
}

::testing::AssertionResult inOrder(const QStringList &lines, const QStringList &expected) {
    // Each search starts where the previous match ended, and other lines may lie in between. With
    // lines A, X, B and expected A, B, the match at 0 moves the start to 1 and B is found at 2;
    // expected B, A fails because the search for A starts at 3.
    qsizetype at = 0;
    for (const QString &line : expected) {
        at = lines.indexOf(line, at);
        if (at < 0)
            return ::testing::AssertionFailure()
                   << "missing in order: \"" << line.toStdString() << "\" in:\n"
                   << lines.join('\n').toStdString();
        // Stepping past the match means a line expected twice must also be printed twice.
        ++at;
    }
    return ::testing::AssertionSuccess();
}

TEST_F(RoadScenario, ThePluggedBoardIsIdentifiedAndTheHandshakeLogged) {
    // The board is on the bus before the controller starts, so this covers a device that is
    // already there rather than one arriving later.
    transport->plugBoard();
    startProgram();
    ASSERT_TRUE(waitReal([&] { return commandWindowHas(QStringLiteral("Connection complete")); }))
        << commandWindow().join('\n').toStdString();

    ASSERT_TRUE(isIdentity(firmwarePanel())) << firmwarePanel().toStdString();
    // The panel's own text is one of the expected lines, so the Command Window must have printed
    // exactly what the panel shows, between the board type and the completion.
    EXPECT_TRUE(inOrder(commandWindow(), {QStringLiteral("Sent connection request"),
                                          QStringLiteral("Board Type: ") + Board.name,
                                          firmwarePanel(), QStringLiteral("Connection complete")}));
    // The log file holds the queue as each reply arrived.
    const QByteArray log = logFile();
    EXPECT_TRUE(log.startsWith("Program Start on ")) << log.left(80).toStdString();
    EXPECT_TRUE(log.contains(dumpedText(Board.name))) << log.toStdString();
    EXPECT_TRUE(log.contains(dumpedText(Board.serial))) << log.toStdString();
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();
}

TEST_F(RoadScenario, ChargersSwitchedOnShowChargingFromTheBoardAndShutdownWhenOff) {
    transport->plugBoard();
    startProgram();
    ASSERT_TRUE(waitReal([&] { return commandWindowHas(QStringLiteral("Connection complete")); }));

    QTest::mouseClick(mainWindow()->switchChg1State, Qt::LeftButton);
    // Charger 2 must still show Shutdown: a command that switched both chargers, or the wrong one,
    // would never meet this condition and would run into the time-out.
    ASSERT_TRUE(waitReal([&] {
        return ledsLit(1, QStringLiteral("Charging")) && ledsLit(2, QStringLiteral("Shutdown"));
    }));
    QTest::mouseClick(mainWindow()->switchChg2State, Qt::LeftButton);
    ASSERT_TRUE(waitReal([&] {
        return ledsLit(1, QStringLiteral("Charging")) && ledsLit(2, QStringLiteral("Charging"));
    }));
    EXPECT_TRUE(commandWindowHas(QStringLiteral("ACK Received")));

    // Both clicks go out without a wait between them, so the second command may follow before the
    // LEDs have shown the first; only the final state is checked.
    QTest::mouseClick(mainWindow()->switchChg1State, Qt::LeftButton);
    QTest::mouseClick(mainWindow()->switchChg2State, Qt::LeftButton);
    EXPECT_TRUE(waitReal([&] {
        return ledsLit(1, QStringLiteral("Shutdown")) && ledsLit(2, QStringLiteral("Shutdown"));
    }));
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();
}

TEST_F(RoadScenario, TheUserUpgradesTheFirmwareAndTheBoardReturnsWithIt) {
    // The open dialog takes its answer from this list, so the file must be queued before the step
    // that clicks the open button. With an empty list the dialog returns an empty name.
    prompts.files << sampleFirmware();
    transport->plugBoard();
    startProgram();
    ASSERT_TRUE(waitReal([&] { return commandWindowHas(QStringLiteral("Connection complete")); }));
    ASSERT_TRUE(isIdentity(firmwarePanel())) << firmwarePanel().toStdString();

    QStringList afterProgramming;
    UserSteps steps;
    steps
        .when(
            QStringLiteral("the upgrade window is connected"),
            [&] {
                return upgradeShown() &&
                       upgradeConsoleHas(QStringLiteral("Device bootloader connected..."));
            },
            [&] { upgrade()->tbtnFileOpen->click(); })
        .when(
            QStringLiteral("the file is imported"),
            [&] { return upgradeConsoleHas(QStringLiteral("Hex File imported successfully.")); },
            [&] { upgrade()->tbtnProgram->click(); })
        .when(
            QStringLiteral("the programming pass ends"),
            [&] {
                // A failed verify ends the step too. The scenario then goes on to the reset and
                // fails at the ordered check below with the console text, instead of waiting out
                // RoadRealMs.
                return upgradeConsoleHas(QStringLiteral("Verify passed!")) ||
                       upgradeConsoleHas(QStringLiteral("Verify failed!"));
            },
            [&] {
                // The console is copied before the reset is triggered, so the later check sees the
                // programming pass alone.
                afterProgramming = upgradeConsole();
                upgrade()->menuReset->trigger();
            })
        .when(QStringLiteral("the board is back and connected"), [&] {
            // The line from the first connection is still in the window, so its mere presence
            // would prove nothing; the second one marks the board's return.
            return !upgradeShown() &&
                   commandWindow().count(QStringLiteral("Connection complete")) == 2;
        });

    // F11, and OK in the confirmation box.
    QTest::keyClick(mainWindow(), Qt::Key_F11);
    // The key press is delivered before keyClick returns, so the question has already been noted
    // here. Comparing the whole list also fails if a second question was asked.
    ASSERT_EQ(
        prompts.confirmations,
        QStringList{QStringLiteral("This will place the Corvane in the Firmware Update mode")});
    // If a step gets stuck while the upgrade window is open, taking the devices away is what
    // should end that window and let run return.
    ASSERT_TRUE(steps.run(RoadRealMs, [&] {
        if (upgradeShown())
            transport->unplugAll();
    })) << upgradeConsole().join('\n').toStdString();

    EXPECT_TRUE(inOrder(afterProgramming,
                        {QStringLiteral("Hex File imported successfully."),
                         QStringLiteral("Erase Complete!"), QStringLiteral("Program Complete!"),
                         QStringLiteral("Verify passed!")}));
    EXPECT_EQ(upgradeConsole().last(), QStringLiteral("Reset Device..."));
    // Unlike the check before the upgrade, this one demands the exact version, since the sample
    // firmware has just been written.
    EXPECT_EQ(firmwarePanel(), identity(2, 0));
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();
}

} // namespace
} // namespace road_scenario
