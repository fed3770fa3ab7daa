/*
 * Takes the simulated board and bootloader through plugging, restarting and flashing as the
 * program would experience them. The fixture plugs in a board, starts the bench's controller and
 * lets RecordingEvents check devices out whenever the device set changes. Tests then write packets
 * to the devices and wait for reports or log entries. The upgrade tests follow one path: send the
 * board into its bootloader, change the flash, reset, and ask the returned board for its version.
 */
#include "RecordingEvents.h"

#include "link/TimeBase.h"
#include "sim/FirmwareImage.h"
#include "sim/VirtualBench.h"
#include "sim/VirtualBoard.h"
#include "sim/VirtualBootloader.h"
#include "sim/VirtualHidController.h"

#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Takes int so that values above 0x7F can be listed without a narrowing error; each is cut to one
// byte.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray result;
    for (int value : values)
        result.append(char(value));
    return result;
}

QByteArray boardCommand(int code) { return bytes({0xFF, 0xFF, code, 1, 0, 0xFE}); }

// A bootloader packet: command, little-endian address, size, data right-justified.
QByteArray bootPacket(int command, uint32_t address = 0, const QByteArray &data = {}) {
    QByteArray packet(64, '\0');
    packet[0] = char(command);
    for (int i = 0; i < 4; ++i)
        packet[1 + i] = char(uint8_t(address >> (8 * i)));
    packet[5] = char(data.size());
    // The data ends at the packet's last byte: six bytes go to offsets 58 to 63, and address
    // 0x1008 is stored as 08 10 00 00 at offsets 1 to 4. More than 58 bytes would overwrite the
    // header, and empty data changes nothing.
    packet.replace(64 - data.size(), data.size(), data);
    return packet;
}

const QString BoardName = QStringLiteral("Riva VuRA Ruvuzor");

class VirtualBenchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TimeBase::setScale(0.05);
        bench.setReportIntervalMs(0);
        bench.plugBoard();
        bench.controller()->start();
        // The handler that logs "change" also checks the board out, so from here on a test can
        // write to it. Clearing the log leaves a test with only the events it causes itself.
        ASSERT_TRUE(events.waitForLog(QStringLiteral("change")));
        events.log.clear();
    }
    // The scale is a static setting that outlasts the fixture. GoogleTest calls TearDown even when
    // an assertion in SetUp failed, so later tests get normal time back either way.
    void TearDown() override { TimeBase::setScale(1.0); }

    static VirtualBoardConfig quietConfig() {
        VirtualBoardConfig config;
        // askBoard takes the next report as its answer, and an unasked text line would be mistaken
        // for it.
        config.textLines = false;
        return config;
    }

    // The user presses F11 and confirms: the board restarts into its bootloader.
    void enterBootloader() {
        ASSERT_TRUE(events.write(bench.board(), boardCommand(0xEC)));
        // Waits until the bootloader is checked out, not merely plugged in, because the tests go
        // on to write to it.
        ASSERT_TRUE(waitForEvents(
            [&] { return bench.controller()->isCheckedOut(bench.bootloader()); }, 40000));
    }

    QByteArray askBoard(int code) {
        // Counted before the write, so a reply handed over while WriteFile is still running is not
        // missed.
        const qsizetype before = events.reports.size();
        // EXPECT rather than ASSERT, because ASSERT needs a function that returns void. If no
        // reply comes, the result is an empty array, which fails the caller's comparison.
        EXPECT_TRUE(events.write(bench.board(), boardCommand(code)));
        return events.waitForReports(int(before) + 1) ? events.reports.last() : QByteArray();
    }

    bool waitForBoardBack() {
        return waitForEvents([&] { return bench.controller()->isCheckedOut(bench.board()); },
                             40000);
    }

    // The bench must be declared before events: events is built with the bench's controller, and
    // its destructor calls setEvents on that controller again.
    VirtualBench bench{quietConfig()};
    RecordingEvents events{*bench.controller()};
};

TEST_F(VirtualBenchTest, StartsWithTheBoardOfTheDefaultIds) {
    EXPECT_EQ(bench.board()->Attributes().VendorID, 0x1209);
    EXPECT_EQ(bench.board()->Attributes().ProductID, 0x7A31);
    EXPECT_EQ(bench.bootloader()->Attributes().VendorID, 0x04D8);
    EXPECT_EQ(bench.bootloader()->Attributes().ProductID, 0x003C);
    EXPECT_TRUE(bench.controller()->isCheckedOut(bench.board()));
    EXPECT_FALSE(bench.bootloader()->isOnBus());
}

TEST_F(VirtualBenchTest, FirmwareUpgradeLoopShowsTheNewVersion) {
    // The version sits in the two payload bytes, here 1.6. left(7) drops what follows the packet
    // in the 64-byte report.
    EXPECT_EQ(askBoard(0xF4).left(7), bytes({0xFF, 0xFF, 0xF4, 2, 1, 6, 0xFE}));
    QSignalSpy entered(&bench, &VirtualBench::enteredBootloader);
    QSignalSpy returned(&bench, &VirtualBench::returnedToBoard);
    events.log.clear();

    enterBootloader();
    // The change between unplug and arrival shows that the program sees a time with neither device
    // present, not a direct swap.
    EXPECT_EQ(events.log,
              QStringList({"unplug " + BoardName, "change", "arrival bootloader", "change"}));
    EXPECT_EQ(entered.size(), 1);

    // Erase, program the version record of firmware 2.0, reset.
    HidDevice *bootloader = bench.bootloader();
    ASSERT_TRUE(events.write(bootloader, bootPacket(0x04)));
    QByteArray record = bytes({'L', 'M', 'R', 'K', 2, 0});
    ASSERT_TRUE(events.write(bootloader, bootPacket(0x05, 0x1008, record)));
    ASSERT_TRUE(events.write(bootloader, bootPacket(0x06, 0x1008)));
    ASSERT_TRUE(events.write(bootloader, bootPacket(0x08)));
    // The unplug is expected after this point, so the reset must not take effect inside the write;
    // the restart has to run from the event loop.
    events.log.clear();
    ASSERT_TRUE(waitForBoardBack());
    EXPECT_EQ(events.log,
              QStringList({"unplug bootloader", "change", "arrival " + BoardName, "change"}));
    EXPECT_EQ(returned.size(), 1);
    EXPECT_EQ(askBoard(0xF4).left(7), bytes({0xFF, 0xFF, 0xF4, 2, 2, 0, 0xFE}));
}

TEST_F(VirtualBenchTest, BoardKeepsItsVersionWhenTheImageHasNoRecord) {
    // 1.9 differs from the starting version 1.6, so a board that fell back to its default would be
    // noticed.
    bench.board()->setFirmwareVersion(1, 9);
    enterBootloader();
    ASSERT_TRUE(events.write(bench.bootloader(), bootPacket(0x04)));
    ASSERT_TRUE(events.write(bench.bootloader(), bootPacket(0x08)));
    ASSERT_TRUE(waitForBoardBack());
    EXPECT_EQ(askBoard(0xF4).left(7), bytes({0xFF, 0xFF, 0xF4, 2, 1, 9, 0xFE}));
}

TEST_F(VirtualBenchTest, PullingTheCableDuringTheRestartCancelsIt) {
    ASSERT_TRUE(events.write(bench.board(), boardCommand(0xEC)));
    ASSERT_TRUE(events.waitForLog("unplug " + BoardName));
    // Neither device is on the bus now. The call has to cancel the restart that is still pending.
    bench.unplugBootloader();
    // The condition is never true, so this runs the event loop for twice the restart delay, well
    // past the moment the bootloader would have arrived.
    waitForEvents([] { return false; }, 2 * VirtualBench::DefaultRestartDelayMs);
    EXPECT_FALSE(bench.bootloader()->isOnBus());
    EXPECT_FALSE(events.log.contains(QStringLiteral("arrival bootloader")));
}

TEST_F(VirtualBenchTest, ManualPlugAndUnplugOfBothDevices) {
    // Both devices are present at once here, unlike in a restart, where one leaves before the
    // other arrives.
    bench.plugBootloader();
    ASSERT_TRUE(events.waitForLog(QStringLiteral("arrival bootloader")));
    bench.unplugBoard();
    ASSERT_TRUE(events.waitForLog("unplug " + BoardName));
    bench.unplugBootloader();
    ASSERT_TRUE(events.waitForLog(QStringLiteral("unplug bootloader")));
    EXPECT_TRUE(bench.controller()->presentDevices().isEmpty());
}

// The generated sample firmware: a valid Intel HEX image of the program region that
// carries version 2.0, which the board reports once it is flashed.
TEST_F(VirtualBenchTest, SampleFirmwareFlashesVersionTwoZero) {
    QFile file(QStringLiteral(LUMAREK_BINARY_DIR "/bin/sample-firmware-2.0.hex"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "build the lumarek_sample_firmware target";
    // Bytes that no record covers stay 0xFF, as in erased flash.
    QByteArray image(int(FirmwareImage::ProgramEnd), char(0xFF));
    uint32_t upper = 0;
    bool sawEnd = false;
    int dataLines = 0;
    for (QByteArray line : file.readAll().split('\n')) {
        // Removes the CR of a CRLF line end. The piece after the last newline is empty and is
        // skipped.
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        ASSERT_FALSE(sawEnd) << "nothing after the end record";
        ASSERT_TRUE(line.startsWith(':'));
        const QByteArray record = QByteArray::fromHex(line.mid(1));
        // The shortest record has a length, two offset bytes, a type and a checksum. The next
        // check adds the data bytes announced by the first one.
        ASSERT_GE(record.size(), 5);
        ASSERT_EQ(record.size(), uint8_t(record[0]) + 5);
        // The checksum is chosen so that all bytes of a record add up to 0 modulo 256. In the end
        // record 00 00 00 01 FF, the sum 0x100 is cut to 0.
        uint8_t sum = 0;
        for (char b : record)
            sum = uint8_t(sum + uint8_t(b));
        ASSERT_EQ(sum, 0) << line.constData();
        const uint32_t offset = uint32_t(uint8_t(record[1])) << 8 | uint8_t(record[2]);
        const QByteArray data = record.mid(4, uint8_t(record[0]));
        switch (uint8_t(record[3])) {
        case 0x00: {
            const uint32_t address = upper + offset;
            // Every data record must hold exactly 16 bytes, which lets the size check at the end
            // multiply the number of lines by 16.
            ASSERT_EQ(data.size(), 16);
            ASSERT_GE(address, FirmwareImage::ProgramStart);
            ASSERT_LE(address + uint32_t(data.size()), FirmwareImage::ProgramEnd);
            image.replace(int(address), data.size(), data);
            ++dataLines;
            break;
        }
        case 0x04:
            ASSERT_EQ(data.size(), 2);
            // Supplies the upper half of the address for all data records that follow, until
            // another such record replaces it. Data 00 01 gives 0x00010000.
            upper = (uint32_t(uint8_t(data[0])) << 8 | uint8_t(data[1])) << 16;
            break;
        case 0x01:
            sawEnd = true;
            break;
        default:
            FAIL() << "unexpected record " << line.constData();
        }
    }
    EXPECT_TRUE(sawEnd);
    EXPECT_GE(dataLines * 16, 4096) << "some kilobytes of code";

    enterBootloader();
    // Puts the whole image into flash in one call instead of packet by packet. The array is
    // indexed from address 0, so mid() removes the part below ProgramStart and its first byte
    // lands at that address.
    bench.bootloader()->loadFlash(FirmwareImage::ProgramStart,
                                  image.mid(int(FirmwareImage::ProgramStart)));
    ASSERT_TRUE(events.write(bench.bootloader(), bootPacket(0x08)));
    ASSERT_TRUE(waitForBoardBack());
    EXPECT_EQ(askBoard(0xF4).left(7), bytes({0xFF, 0xFF, 0xF4, 2, 2, 0, 0xFE}));
}

} // namespace
