/*
 * Checks the HID link layer without needing a real device: the controller's start-up events and
 * its check-in and check-out rules, the comparison of two scans, the search for report IDs in a
 * descriptor, and the text of the permission message. The controller tests watch a RecordingEvents
 * object; the others are mostly tables of cases fed to plain functions, each with a story that
 * names the failing case.
 */
#include "link/HidApiController.h"
#include "link/EventWait.h"
#include "link/HidPermission.h"
#include "link/HidReportDescriptor.h"
#include "link/HidScanDiff.h"

#include <gtest/gtest.h>
#include <hidapi/hidapi.h>
#include <ostream>

// For readable failures; found by argument lookup in the type's own (global) namespace.
void PrintTo(const HidScanEntry &entry, std::ostream *out) {
    *out << entry.path.toStdString() << " " << std::hex << entry.vendorId << ":" << entry.productId
         << std::dec << " " << entry.hidDevice.toStdString();
}

namespace {

// Counts the events that the tests make claims about and ignores the rest. It is declared before
// the controller in each test, so it is destroyed after it and outlives the pointer given to
// setEvents.
class RecordingEvents : public HidControllerEvents {
  public:
    int arrivals = 0;
    int unplugs = 0;
    int changes = 0;
    int openFailures = 0;

    void JvHidCtrlArrival(HidDevice *) override { ++arrivals; }
    void JvHidCtrlDeviceUnplug(HidDevice *) override { ++unplugs; }
    void JvHidCtrlDeviceChange() override { ++changes; }
    bool JvHidCtrlEnumerate(HidDevice *, int) override { return true; }
    void JvHidCtrlDeviceData(HidDevice *, uint8_t, const uint8_t *, uint16_t) override {}
    void JvHidCtrlDeviceDataError(HidDevice *, int) override {}
    void hidOpenFailed(HidDevice *, const QString &) override { ++openFailures; }
};

// A device that the controller under test did not make, for checking how it treats a pointer it
// does not know.
class ForeignDevice : public HidDevice {
  public:
    HidAttributes Attributes() const override { return {0x1209, 0x7A31}; }
    int OutputReportByteLength() const override { return 65; }
    bool WriteFile(const uint8_t *, int) override { return true; }
    QString path() const override { return QStringLiteral("virtual"); }
};

// Vendor 0 and product 0 match every device in hidapi, so a non-null list means that at least one
// was found. The list belongs to the caller and must be freed.
bool anyHidDevicePresent() {
    hid_device_info *list = hid_enumerate(0, 0);
    const bool present = list != nullptr;
    hid_free_enumeration(list);
    return present;
}

// hidDevice: the HID device's sysfs name, unique to one enumeration.
HidScanEntry entry(const char *path, uint16_t vendor, uint16_t product, const char *hidDevice) {
    return HidScanEntry{QString::fromLatin1(path), vendor, product, QString::fromLatin1(hidDevice)};
}

} // namespace

// The expected counts hold only on a machine without HID devices, since a present one could add an
// arrival; hence the skip.
TEST(HidApiController, StartUpWithoutDevicesRaisesOneDeviceChangeAndNoArrival) {
    if (anyHidDevicePresent())
        GTEST_SKIP() << "this machine has HID devices";
    RecordingEvents events;
    HidApiController controller;
    controller.setEvents(&events);
    controller.start();
    // Checked before the event loop has run: a change raised directly inside start() would already
    // be counted here.
    EXPECT_EQ(events.changes, 0) << "start-up events come through the event loop";
    ASSERT_TRUE(waitForEvents([&] { return events.changes > 0; }, 2000));
    // Give a stray second change the chance to show.
    waitForEvents([] { return false; }, 200);
    EXPECT_EQ(events.changes, 1);
    EXPECT_EQ(events.arrivals, 0);
    EXPECT_EQ(events.unplugs, 0);
}

// Both calls take the pointer by reference and leave it null, whether the device was absent,
// unknown or refused, so a caller cannot go on using a device it does not hold.
TEST(HidApiController, CheckInAndCheckOutWithoutAHeldDeviceAreHarmless) {
    RecordingEvents events;
    HidApiController controller;
    controller.setEvents(&events);

    HidDevice *none = nullptr;
    controller.CheckIn(none);
    EXPECT_EQ(none, nullptr);

    // The device lives on the stack, so CheckIn may clear the caller's pointer but must not delete
    // the object.
    ForeignDevice foreign;
    HidDevice *stranger = &foreign;
    controller.CheckIn(stranger);
    EXPECT_EQ(stranger, nullptr);

    // The controller was never started, so even index 0 is refused. The pointer is set again
    // before the second call because the first one cleared it, and -1 covers an index below the
    // range.
    HidDevice *taken = &foreign;
    EXPECT_FALSE(controller.CheckOutByIndex(taken, 0));
    EXPECT_EQ(taken, nullptr);
    taken = &foreign;
    EXPECT_FALSE(controller.CheckOutByIndex(taken, -1));
    EXPECT_EQ(taken, nullptr);
    // A refused check-out is not a failed open and must not be reported as one.
    EXPECT_EQ(events.openFailures, 0);
}

TEST(HidScanDiff, ReportsUnplugsAndArrivalsBetweenScans) {
    const HidScanEntry board = entry("/dev/hidraw0", 0x1209, 0x7A31, "0003:1209:7A31.0001");
    const HidScanEntry boot = entry("/dev/hidraw1", 0x04D8, 0x003C, "0003:04D8:003C.0002");
    const HidScanEntry mouse = entry("/dev/hidraw2", 0x046D, 0xC077, "0003:046D:C077.0003");
    const HidScanEntry bootOnBoardNode =
        entry("/dev/hidraw0", 0x04D8, 0x003C, "0003:04D8:003C.0004");
    // Board A on hidraw0 and board B on hidraw1 both leave; B comes back on hidraw0 before
    // the next scan. Same node, same IDs: only the enumeration's name tells them apart.
    const HidScanEntry boardB = entry("/dev/hidraw1", 0x1209, 0x7A31, "0003:1209:7A31.0005");
    const HidScanEntry boardBOnNodeOfA =
        entry("/dev/hidraw0", 0x1209, 0x7A31, "0003:1209:7A31.0006");
    // The lists are compared as vectors, so the order counts in the results: when board, boot and
    // mouse all leave, they must be reported in that order. The order of the scans themselves must
    // not produce a difference.
    struct Case {
        const char *story;
        std::vector<HidScanEntry> previous, current, unplugged, arrived;
    };
    const Case cases[] = {
        {"nothing before, nothing now", {}, {}, {}, {}},
        {"start-up finds two", {}, {board, mouse}, {}, {board, mouse}},
        {"nothing changed", {board, mouse}, {board, mouse}, {}, {}},
        {"order alone is no change", {board, mouse}, {mouse, board}, {}, {}},
        {"board leaves", {mouse, board}, {mouse}, {board}, {}},
        {"board leaves, bootloader comes", {board, mouse}, {mouse, boot}, {board}, {boot}},
        {"node reused by another device", {board}, {bootOnBoardNode}, {board}, {bootOnBoardNode}},
        {"node reused by another board of the same kind",
         {board, boardB},
         {boardBOnNodeOfA},
         {board, boardB},
         {boardBOnNodeOfA}},
        {"one board unplugged and plugged in again between scans",
         {board},
         {entry("/dev/hidraw0", 0x1209, 0x7A31, "0003:1209:7A31.0007")},
         {board},
         {entry("/dev/hidraw0", 0x1209, 0x7A31, "0003:1209:7A31.0007")}},
        {"all leave", {board, boot, mouse}, {}, {board, boot, mouse}, {}},
    };
    for (const Case &c : cases) {
        const HidScanDiff diff = diffHidScans(c.previous, c.current);
        EXPECT_EQ(diff.unplugged, c.unplugged) << c.story;
        EXPECT_EQ(diff.arrived, c.arrived) << c.story;
        // empty() has to agree with the two lists, so it may be true only when nothing left and
        // nothing came.
        EXPECT_EQ(diff.empty(), c.unplugged.empty() && c.arrived.empty()) << c.story;
    }
}

// A plain search for the byte 0x85 would wrongly report IDs in the cases where it is only data, so
// the descriptor has to be walked item by item. The truncated case checks that the walk ends when
// an item promises more bytes than are left.
TEST(HidReportDescriptor, TellsWhetherInputReportsCarryAnId) {
    struct Case {
        const char *story;
        QByteArray descriptor;
        bool reportIds;
    };
    // Vendor page, 64 bytes in and out, no report ID: the board's and the bootloader's shape.
    const QByteArray vendor64 = QByteArray::fromHex("0600ff0901a10119012940150026ff00"
                                                    "750895408102190129409102c0");
    const Case cases[] = {
        {"empty descriptor", QByteArray(), false},
        {"vendor page without IDs", vendor64, false},
        {"report ID item", QByteArray::fromHex("05010902a10185010901c0"), true},
        {"0x85 only as data of another item", QByteArray::fromHex("0600ff2685ffc0"), false},
        {"long item hiding 0x85", QByteArray::fromHex("fe02018585c0"), false},
        {"truncated item at the end", QByteArray::fromHex("0600"), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(usesReportIds(c.descriptor), c.reportIds) << c.story;
}

// The IDs appear as four upper-case hex digits with leading zeros, the form used in udev rules'
// messages here: product 0x3C must read 003C, not 3C.
TEST(HidPermission, MessageNamesTheNodeTheIdsAndTheRule) {
    EXPECT_EQ(hidPermissionMessage(QStringLiteral("/dev/hidraw3"), 0x1209, 0x7A31),
              QStringLiteral("Permission denied opening /dev/hidraw3 (vendor 1209, product 7A31). "
                             "Install the udev rule 60-lumarek.rules (see README) and plug the "
                             "board in again."));
    EXPECT_TRUE(hidPermissionMessage(QStringLiteral("/dev/hidraw0"), 0x04D8, 0x3C)
                    .contains(QStringLiteral("(vendor 04D8, product 003C)")));
}
