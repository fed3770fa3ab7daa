/*
 * Checks that plan text becomes a time-ordered list of steps and that a VirtualRack carries them
 * out. Parsing gives either a plan or an error text; a rack then takes the plan together with the
 * milliseconds already gone by, applies the steps that are past and plays the others from the
 * event loop. The last test hands a board's flash from one rack to the next through a state
 * folder.
 */
#include "sim/VirtualPlan.h"
#include "link/TimeBase.h"
#include "sim/VirtualBoard.h"
#include "sim/VirtualBootloader.h"
#include "sim/VirtualHidController.h"
#include "sim/VirtualRack.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The virtual rack's plan: boards plugged into ports and pulled out at their times, as every
// process of one run sees them from the same start.
namespace {

// The step count is compared only where valid is true.
struct PlanCase {
    const char *text;
    bool valid;
    int steps;
};

TEST(VirtualPlan, ParsesStepsAndRefusesMalformedLines) {
    // Blank lines and comments make a valid plan without steps, not an error. The refused lines
    // lack a serial or a port, have a negative or non-numeric time, or use an unknown verb.
    const PlanCase cases[] = {
        {"0 plug 1-2.1 VB000301\n250 pull 1-2.1\n", true, 2},
        {"# comment only\n\n   \n", true, 0},
        {"100 plug 1-2.1 VB000301 # trailing comment\n", true, 1},
        {"100 plug 1-2.1\n", false, 0},
        {"100 pull\n", false, 0},
        {"-5 pull 1-2.1\n", false, 0},
        {"soon plug 1-2.1 VB1\n", false, 0},
        {"100 jiggle 1-2.1\n", false, 0},
    };
    for (const PlanCase &c : cases) {
        QString error;
        const std::optional<VirtualPlan> plan =
            VirtualPlan::parse(QString::fromUtf8(c.text), error);
        EXPECT_EQ(plan.has_value(), c.valid) << c.text;
        if (plan)
            EXPECT_EQ(plan->steps.size(), c.steps) << c.text;
        else
            EXPECT_TRUE(error.startsWith("line ")) << error.toStdString();
    }
}

TEST(VirtualPlan, StepsAreSortedByTimeKeepingTheTextsOrderWithin) {
    QString error;
    // The two steps at 500 must keep their text order, pull before plug, so the sort has to be
    // stable. Swapped, the pull would take out board B just after it was plugged.
    const std::optional<VirtualPlan> plan =
        VirtualPlan::parse("500 pull 1-2.1\n0 plug 1-2.1 A\n500 plug 1-2.1 B\n", error);
    ASSERT_TRUE(plan);
    ASSERT_EQ(plan->steps.size(), 3);
    EXPECT_EQ(plan->steps[0].serial, "A");
    EXPECT_EQ(plan->steps[1].kind, VirtualPlanStep::Kind::Pull);
    EXPECT_EQ(plan->steps[2].serial, "B");
}

// Gives one entry per port, in the order asked: the serial of the plugged board, or a dash where
// there is no bench or its board is not plugged.
QStringList serialsPresent(const VirtualRack &rack, const QStringList &ports) {
    QStringList serials;
    for (const QString &port : ports) {
        VirtualBench *bench = rack.benchOnPort(port);
        const bool plugged = bench && rack.controller()->isPlugged(bench->board());
        serials << (plugged ? bench->board()->config().serial : QStringLiteral("-"));
    }
    return serials;
}

// Runs the event loop for real milliseconds, whatever the TimeBase scale, so that the rack's timed
// steps can fire.
void runFor(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
}

TEST(VirtualPlan, ARackJoinedLateSeesThePlanAsItStandsThenPlaysTheRest) {
    // At scale 1 the plan's times and the real milliseconds of runFor agree.
    TimeBase::setScale(1.0);
    QString error;
    // A swap on 1-2.1 (B takes A's place) and the same board C moving from 1-2.2 to 1-2.3.
    const std::optional<VirtualPlan> plan = VirtualPlan::parse("0   plug 1-2.1 A\n"
                                                               "0   plug 1-2.2 C\n"
                                                               "100 pull 1-2.2\n"
                                                               "150 plug 1-2.3 C\n"
                                                               "300 plug 1-2.1 B\n",
                                                               error);
    ASSERT_TRUE(plan);
    const QStringList ports = {"1-2.1", "1-2.2", "1-2.3"};
    // Joins at 200: A is in since 0, C was pulled at 100 and plugged into 1-2.3 at 150. The event
    // loop has not run before the check below, so the constructor itself must apply these steps.
    VirtualRack joined(*plan, 200);
    EXPECT_EQ(serialsPresent(joined, ports), (QStringList{"A", "-", "C"}));
    // Reaches about 450 on the plan's clock, well past B's step at 300.
    runFor(250);
    EXPECT_EQ(serialsPresent(joined, ports), (QStringList{"B", "-", "C"}));
}

TEST(VirtualPlan, ABoardKeepsItsFlashAcrossRacksSharingAStateFolder) {
    QTemporaryDir state;
    ASSERT_TRUE(state.isValid());
    QString error;
    const std::optional<VirtualPlan> plan = VirtualPlan::parse("0 plug 1-2.1 VB000390\n", error);
    ASSERT_TRUE(plan);
    {
        // This scope destroys the first rack before the second exists, so the second can get the
        // flash only from the folder.
        VirtualRack first(*plan, 0);
        first.setStateFolder(state.path());
        VirtualBootloader *bootloader = first.benchOnPort("1-2.1")->bootloader();
        QByteArray image(0x7000, char(0xFF));
        // Overwrites six bytes in place, so the image keeps its size. The last two, 2 and 7, are
        // the firmware version expected below.
        image.replace(0x8, 6, QByteArray("LMRK\x02\x07", 6));
        bootloader->loadFlash(0x1000, image);
        // Only a flash this rack changed is kept: what an erase or program touched.
        emit bootloader->commandReceived(0x05, 0x1000, 0);
        // Both signals are emitted by the test itself, so no host has to talk to the bootloader.
        emit bootloader->resetRequested();
    }
    VirtualRack second(*plan, 0);
    second.setStateFolder(state.path());
    EXPECT_EQ(second.benchOnPort("1-2.1")->board()->config().firmwareMajor, 2);
    EXPECT_EQ(second.benchOnPort("1-2.1")->board()->config().firmwareMinor, 7);
}

} // namespace
