#include "cli/DeviceWatch.h"
#include "link/SerialProcesses.h"
#include "link/TimeBase.h"
#include "sim/VirtualBench.h"
#include "sim/VirtualHidController.h"
#include "sim/VirtualRack.h"
#include "upgrade/PICUpgradeUtils.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

// A board found before its neighbours came and went is still opened: with several boards on a
// hub, the others leave for their bootloaders while one board's handshake runs.
TEST(DeviceWatchTest, ABoardIsOpenedAfterABoardBeforeItLeftTheBus) {
    resetLinkState();
    resetBootState();
    TimeBase::setScale(1.0);
    VirtualRack rack(3);
    rack.setReportIntervalMs(0);
    DeviceWatch watch(*rack.controller(), VirtualBench::DefaultBoardVendorId,
                      VirtualBench::DefaultBoardProductId);
    ASSERT_TRUE(watch.start());
    const PresentDevice *third = watch.onPort(DeviceRole::Board, VirtualRack::portOf(3));
    ASSERT_NE(third, nullptr);
    const PresentDevice taken = *third;

    rack.bench(1)->unplugBoard();
    QCoreApplication::processEvents();
    ASSERT_EQ(watch.devices(DeviceRole::Board).size(), 2);

    QString reason;
    bool permissionDenied = false;
    EXPECT_TRUE(watch.checkOut(taken, reason, permissionDenied)) << reason.toStdString();
    watch.checkIn(taken.device);
}
