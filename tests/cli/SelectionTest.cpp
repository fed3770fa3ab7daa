/*
 * Checks how the program picks its device from --port, --serial and --device, and what it reports
 * when the choice is empty or not unique. The table test compares exit status, port and serial in
 * the JSON result; the others look at the error text and at list. The bench numbers its boards in
 * step: board n sits on port 1-2.n with serial VB00012n, which the expected values rely on.
 */
#include "CliRun.h"

#include <QJsonArray>

// Which board a command works on, with one, none and several boards present.
namespace {

// One choice to make: the selecting arguments, the size of the bench, and the device the result
// must name.
struct SelectionCase {
    const char *name;
    QStringList arguments;
    int boards;
    int exitCode;
    // The port the result names (empty: none chosen).
    QString port;
    // Must belong to the same board as port, so a result that mixes two boards is caught.
    QString serial;
};

} // namespace

// Several boards without a choice end with 3, just like no match at all: the program does not pick
// one by itself. Options given together must all fit one board, so VB000123 with port 1-2.1 finds
// nothing, although both exist.
TEST(Selection, OneNoneOrSeveralBoards) {
    const std::vector<SelectionCase> cases = {
        {"the only board", {"enter"}, 1, 0, "1-2.1", "VB000121"},
        {"several boards, none chosen", {"enter"}, 3, 3, "", ""},
        {"by port", {"enter", "--port", "1-2.2"}, 3, 0, "1-2.2", "VB000122"},
        {"by serial", {"enter", "--serial", "VB000123"}, 3, 0, "1-2.3", "VB000123"},
        {"by device",
         {"enter", "--device", "virtual:Riva VuRA Ruvuzor@1-2.3"},
         3,
         0,
         "1-2.3",
         "VB000123"},
        {"no board on that port", {"enter", "--port", "9-9"}, 3, 3, "", ""},
        {"no board with that serial", {"enter", "--serial", "VB999999"}, 3, 3, "", ""},
        {"serial and port that do not meet",
         {"enter", "--serial", "VB000123", "--port", "1-2.1"},
         3,
         3,
         "",
         ""},
        {"no bootloader present", {"info"}, 2, 3, "", ""},
    };
    for (const SelectionCase &c : cases) {
        const QStringList arguments = c.arguments + fastBench(c.boards) + QStringList{"--json"};
        // The JSON result is expected for failed runs too, which is why it is read without looking
        // at the status first.
        const CliRun run = runCli(arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << "\n" << describe(arguments, run);
        const QJsonObject result = run.json();
        // The status in the JSON must agree with that of the process; -1 stands for a missing key.
        EXPECT_EQ(result.value("exit_code").toInt(-1), c.exitCode) << c.name;
        EXPECT_EQ(result.value("port").toString(), c.port) << c.name;
        EXPECT_EQ(result.value("serial").toString(), c.serial) << c.name;
    }
}

// Without --json the message goes to stderr. It must give the ports to choose from and the option
// to do it with.
TEST(Selection, SeveralBoardsAreListedInTheError) {
    const QStringList arguments = QStringList{"enter"} + fastBench(3);
    const CliRun run = runCli(arguments);
    EXPECT_EQ(run.exitCode, 3);
    for (const char *port : {"1-2.1", "1-2.2", "1-2.3"})
        EXPECT_TRUE(run.err.contains(QString::fromLatin1(port))) << describe(arguments, run);
    EXPECT_TRUE(run.err.contains("--port")) << describe(arguments, run);
}

TEST(Selection, ListShowsEveryBoardWithItsPortSerialAndFirmware) {
    const QStringList arguments = QStringList{"list", "--json"} + fastBench(3);
    const CliRun run = runCli(arguments);
    ASSERT_EQ(run.exitCode, 0) << describe(arguments, run);
    const QJsonArray devices = run.json().value("devices").toArray();
    // Stops here on a wrong count, since the loop below indexes three entries.
    ASSERT_EQ(devices.size(), 3) << describe(arguments, run);
    for (int i = 0; i < 3; ++i) {
        const QJsonObject device = devices[i].toObject();
        EXPECT_EQ(device.value("role").toString(), "board");
        EXPECT_EQ(device.value("vid_pid").toString(), "1209:7a31");
        // Boards are expected in port order: i = 0 is 1-2.1 with VB000121.
        EXPECT_EQ(device.value("port").toString(), QString("1-2.%1").arg(i + 1));
        EXPECT_EQ(device.value("serial").toString(), QString("VB00012%1").arg(i + 1));
        EXPECT_EQ(device.value("firmware").toString(), "1.6");
        // isNull() is true for an explicit null only, not for a missing key, so "error" has to be
        // present even when there is none.
        EXPECT_TRUE(device.value("error").isNull());
    }
}

// A locked device must not hide the others: the first board is still listed, while the run as a
// whole ends with 4.
TEST(Selection, ListNamesTheRuleForADeviceThatMayNotBeOpened) {
    const QStringList arguments =
        QStringList{"list", "--virtual-fault", "1-2.2:locked"} + fastBench(2);
    const CliRun run = runCli(arguments);
    EXPECT_EQ(run.exitCode, 4) << describe(arguments, run);
    EXPECT_TRUE(run.out.contains("VB000121")) << describe(arguments, run);
    EXPECT_TRUE(run.out.contains("Permission denied opening virtual:Riva VuRA Ruvuzor@1-2.2"))
        << describe(arguments, run);
    // The message has to name the rules file, so the user learns how to get access.
    EXPECT_TRUE(run.out.contains("60-lumarek.rules")) << describe(arguments, run);
}
