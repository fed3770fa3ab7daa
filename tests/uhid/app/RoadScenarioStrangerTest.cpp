// A busy desk: while the board connects and while its firmware is upgraded, a device the
// program does not know (a mouse, say) is plugged in and out again and again. Each time the
// program checks in the board or the bootloader and checks it out again; none of their
// replies may be lost through that, on either transport.

#include "RoadScenario.h"

#include "app/Main.h"
#include "app/PICUpgrade.h"
#include "shared/StrangerDevice.h"
#include "sim/VirtualBoardConfig.h"

#include <QAction>
#include <QMap>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <functional>

namespace road_scenario {
namespace {

const VirtualBoardConfig Board;

// The board's pace while it connects: its greeting and four replies then take longer than
// the stranger's half second between moves, and about half of the handshake's 2 s, which
// leaves room for the emulated machine's delays.
constexpr int SlowBoardMs = 100;
// The pace of a USB frame, the devices' own in the test machine.
constexpr int UsbFrameMs = 1;
// Arrivals and unplugs of the stranger the program must have handled in each stage. The
// emulated machine sees a move every half second at best, and the erase and the blocks
// take about a second there.
constexpr int MovesPerStage = 1;

enum class Stage { Other, Handshake, Program, ReadBack };

// What the program is doing, read from what it has printed so far.
Stage stageOf(const QStringList &commands, const QStringList &console) {
    if (commands.contains(QStringLiteral("Sent connection request")) &&
        !commands.contains(QStringLiteral("Connection complete")))
        return Stage::Handshake;
    // The Program command: the erase and its wait, then the blocks.
    if (console.contains(QStringLiteral("Erase Device...Please be patient")) &&
        !console.contains(QStringLiteral("Program Complete!")))
        return Stage::Program;
    if (console.contains(QStringLiteral("Beginning verify, please wait.....")) &&
        !console.contains(QStringLiteral("Downloaded PIC Data")) &&
        !console.contains(QStringLiteral("Verify failed!")))
        return Stage::ReadBack;
    return Stage::Other;
}

// Passes every controller event on to the program, noting each arrival and unplug of the
// stranger with the stage the program was in.
class StrangerWatch : public HidControllerEvents {
  public:
    StrangerWatch(HidControllerEvents &program, std::function<Stage()> stage)
        : m_program(program), m_stage(std::move(stage)) {}

    void JvHidCtrlArrival(HidDevice *HidDev) override {
        note(HidDev, m_arrivals);
        m_program.JvHidCtrlArrival(HidDev);
    }
    void JvHidCtrlDeviceUnplug(HidDevice *HidDev) override {
        note(HidDev, m_unplugs);
        m_program.JvHidCtrlDeviceUnplug(HidDev);
    }
    void JvHidCtrlDeviceChange() override { m_program.JvHidCtrlDeviceChange(); }
    bool JvHidCtrlEnumerate(HidDevice *HidDev, int Idx) override {
        return m_program.JvHidCtrlEnumerate(HidDev, Idx);
    }
    void JvHidCtrlDeviceData(HidDevice *HidDev, uint8_t ReportID, const uint8_t *Data,
                             uint16_t Size) override {
        m_program.JvHidCtrlDeviceData(HidDev, ReportID, Data, Size);
    }
    void JvHidCtrlDeviceDataError(HidDevice *HidDev, int Error) override {
        m_program.JvHidCtrlDeviceDataError(HidDev, Error);
    }
    void hidOpenFailed(HidDevice *HidDev, const QString &message) override {
        m_program.hidOpenFailed(HidDev, message);
    }

    // Arrivals and unplugs of the stranger handled while the program was in that stage.
    int moves(Stage stage) const { return m_arrivals.value(stage) + m_unplugs.value(stage); }

  private:
    void note(HidDevice *device, QMap<Stage, int> &count) {
        const HidAttributes ids = device->Attributes();
        if (ids.VendorID == StrangerDevice::VendorId && ids.ProductID == StrangerDevice::ProductId)
            ++count[m_stage()];
    }

    HidControllerEvents &m_program;
    std::function<Stage()> m_stage;
    QMap<Stage, int> m_arrivals;
    QMap<Stage, int> m_unplugs;
};

bool anyStartsWith(const QStringList &lines, const QString &start) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const QString &line) { return line.startsWith(start); });
}

TEST_F(RoadScenario, AMouseComingAndGoingDisturbsNeitherTheConnectionNorTheUpgrade) {
    prompts.files << sampleFirmware();
    transport->paceBoard(SlowBoardMs);
    startProgram();
    // The controller's first events come through the event loop, so none is missed here.
    StrangerWatch watch(*mainWindow(),
                        [this] { return stageOf(commandWindow(), upgradeConsole()); });
    transport->controller().setEvents(&watch);
    // The device program outlives the scenario: the next one meets the devices as they come.
    const auto restore = qScopeGuard([this] {
        transport->stopStrangerChurn();
        transport->paceBoard(UsbFrameMs);
        transport->controller().setEvents(mainWindow());
    });
    // A reply of the handshake that does not come in time shows as its time-out, and the
    // request goes again.
    QObject context;
    int handshakeTimeOuts = 0;
    QObject::connect(&mainWindow()->timerTimeOut, &QTimer::timeout, &context, [&] {
        if (stageOf(commandWindow(), upgradeConsole()) == Stage::Handshake)
            ++handshakeTimeOuts;
    });

    transport->startStrangerChurn();
    transport->plugBoard();
    ASSERT_TRUE(waitReal([&] { return commandWindowHas(QStringLiteral("Connection complete")); }))
        << commandWindow().join('\n').toStdString();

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
                return upgradeConsoleHas(QStringLiteral("Verify passed!")) ||
                       upgradeConsoleHas(QStringLiteral("Verify failed!")) ||
                       anyStartsWith(upgradeConsole(), QStringLiteral("Erase did not complete"));
            },
            [&] {
                afterProgramming = upgradeConsole();
                transport->stopStrangerChurn();
                upgrade()->menuReset->trigger();
            })
        .when(QStringLiteral("the board is back and connected"), [&] {
            return !upgradeShown() &&
                   commandWindow().count(QStringLiteral("Connection complete")) == 2;
        });
    QTest::keyClick(mainWindow(), Qt::Key_F11);
    ASSERT_TRUE(steps.run(RoadRealMs, [&] {
        if (upgradeShown())
            transport->unplugAll();
    })) << upgradeConsole().join('\n').toStdString();

    std::printf("[ stranger ] arrivals and unplugs: handshake %d, program %d, read-back %d\n",
                watch.moves(Stage::Handshake), watch.moves(Stage::Program),
                watch.moves(Stage::ReadBack));
    EXPECT_GE(watch.moves(Stage::Handshake), MovesPerStage);
    EXPECT_GE(watch.moves(Stage::Program), MovesPerStage);
    EXPECT_GE(watch.moves(Stage::ReadBack), MovesPerStage);

    // One handshake that completed. In the emulated machine each scan for the stranger
    // delays the replies, so an attempt may time out and ask again: those are counted, not
    // failed; a lost reply ends in "Unable to connect to device!" instead.
    const QStringList commands = commandWindow();
    const QStringList firstConnection =
        commands.mid(0, commands.indexOf(QStringLiteral("Connection complete")));
    std::printf("[ stranger ] handshake attempts that timed out: %d\n", handshakeTimeOuts);
    EXPECT_EQ(firstConnection.count(QStringLiteral("Sent connection request")), 1);
    EXPECT_FALSE(commands.contains(QStringLiteral("Unable to connect to device!")))
        << commands.join('\n').toStdString();

    EXPECT_EQ(afterProgramming.filter(QStringLiteral("Erase Complete!")).size(), 1)
        << afterProgramming.join('\n').toStdString();
    EXPECT_TRUE(afterProgramming.contains(QStringLiteral("Program Complete!")));
    EXPECT_TRUE(afterProgramming.contains(QStringLiteral("Verify passed!")))
        << afterProgramming.join('\n').toStdString();
    EXPECT_EQ(firmwarePanel(), QStringLiteral("S/N: %1 Firmware Ver: 2.0").arg(Board.serial));
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();
}

} // namespace
} // namespace road_scenario
