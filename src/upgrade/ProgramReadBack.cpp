#include "BootLog.h"
#include "PICUpgradeUtils.h"
#include "link/EventWait.h"

#include <QCoreApplication>
#include <algorithm>

namespace {

// Image byte at index, or 0xFF (blank flash) past the end of the image.
uint8_t imageByte(const ProgramDataType &image, uint64_t index) {
    return index < image.size() ? image[index] : uint8_t(0xFF);
}

enum class ReplyWait { Received, TimedOut, DeviceLeft };

// Waits for the next reply while the bootloader that was asked stays on the bus.
ReplyWait waitForBootReply(HidDevice *bootloader) {
    const BootloaderState &state = bootState();
    const auto left = [bootloader] {
        return !bootloader || linkState().BootLoaderHID != bootloader;
    };
    if (waitForEvents([&state] { return state.PICResponseReceived; }, GetDataReplyTimeoutMs, left))
        return ReplyWait::Received;
    return left() ? ReplyWait::DeviceLeft : ReplyWait::TimedOut;
}

// After a failed write: whether the bootloader that was written to has left the bus. The
// unplug may already wait in the event queue, so it is handled first.
bool bootloaderLeft(HidDevice *bootloader) {
    if (!bootloader)
        return false;
    QCoreApplication::processEvents();
    return linkState().BootLoaderHID != bootloader;
}

QString hex8(uint32_t value) {
    return QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')).toUpper();
}

// Why a read-back with these arguments cannot start; with the rest right, the bytes per
// address are 0.
QString readBackCannotStart(uint32_t start, uint32_t end, uint8_t packetSize) {
    QString why;
    if (end < start)
        why = QStringLiteral("the program region ends at %1, before its start %2")
                  .arg(hex8(end), hex8(start));
    else if (packetSize == 0)
        why = QStringLiteral("the bootloader's packet size is 0");
    else
        why = QStringLiteral("the bootloader's bytes per address is 0");
    return QStringLiteral("Read back stopped: ") + why;
}

const QString ProgramLeftLine =
    QStringLiteral("Program Device stopped: the bootloader left the bus");

} // namespace

bool Program(uint32_t StartAddress, uint32_t EndAddress, uint8_t PacketSize,
             uint8_t BytesPerAddress, uint8_t BytesPerWord, const BootProgress &progress) {
    writeUpgradeLine(QStringLiteral("Program Device...Please be patient"));
    if (BytesPerAddress == 0 || StartAddress > EndAddress || BytesPerWord == 0)
        return true;

    // A block never exceeds the data field, and holds whole words only.
    unsigned blockSize = std::min<unsigned>(PacketSize, BootDataFieldSize);
    while (blockSize % BytesPerWord != 0)
        --blockSize;
    const unsigned addressStep = blockSize / BytesPerAddress;
    if (addressStep == 0) {
        writeUpgradeLine(
            QStringLiteral("Program Device stopped: packet size %1 is too small").arg(PacketSize));
        return true;
    }

    const ProgramDataType &image = bootState().ProgramData;
    HidDevice *const bootloader = linkState().BootLoaderHID;
    bool pending = false;
    uint8_t lastSent = PROGRAM_DEVICE;
    bool handledAny = false;
    uint32_t lastAddress = 0;
    TBootDataField field{};

    const uint32_t blocks =
        uint32_t((uint64_t(EndAddress) - StartAddress + addressStep - 1) / addressStep);
    uint32_t blocksDone = 0;
    // 64-bit so that a region ending near the top of the address space cannot wrap around.
    for (uint64_t address = StartAddress; address < EndAddress; address += addressStep) {
        const uint64_t remaining = (EndAddress - address) * BytesPerAddress;
        unsigned n = blockSize;
        if (remaining < blockSize) {
            n = unsigned(remaining);
            // The device writes whole words: the short last block is padded with blank bytes.
            while (n % BytesPerWord != 0 && n < blockSize)
                ++n;
        }
        field.fill(0xFF);
        bool blank = true;
        for (unsigned i = 0; i < std::min<uint64_t>(n, remaining); ++i) {
            const uint8_t byte = imageByte(image, address + i);
            field[BootDataFieldSize - n + i] = byte;
            blank = blank && byte == 0xFF;
        }
        handledAny = true;
        lastAddress = uint32_t(address);

        if (!blank) {
            // A block lost while the bootloader stays shows up in the verify that follows.
            if (!SendBootPacket(BuildDataPacket(PROGRAM_DEVICE, lastAddress, uint8_t(n), field)) &&
                bootloaderLeft(bootloader)) {
                writeUpgradeLine(ProgramLeftLine);
                return false;
            }
            pending = true;
            lastSent = PROGRAM_DEVICE;
        } else if (pending) {
            pending = false;
            if (!SendBootPacket(BuildDataPacket(PROGRAM_COMPLETE, lastAddress, 0, field))) {
                if (!bootloaderLeft(bootloader))
                    return true;
                writeUpgradeLine(ProgramLeftLine);
                return false;
            }
            lastSent = PROGRAM_COMPLETE;
        }
        if (progress)
            progress(++blocksDone, blocks);
    }

    if (handledAny && lastSent != PROGRAM_COMPLETE &&
        !SendBootPacket(BuildDataPacket(PROGRAM_COMPLETE, lastAddress, 0, field)) &&
        bootloaderLeft(bootloader)) {
        writeUpgradeLine(ProgramLeftLine);
        return false;
    }
    return true;
}

bool GetData(uint32_t StartAddress, uint32_t EndAddress, uint8_t PacketSize,
             uint8_t BytesPerAddress, const BootProgress &progress) {
    BootloaderState &state = bootState();
    // Long enough for the whole program region, so that verify compares inside the image.
    if (EndAddress > MaxImageSize) {
        writeUpgradeLine(QStringLiteral("Read back stopped: the program region ends at %1, "
                                        "beyond what this program can hold")
                             .arg(hex8(EndAddress)));
        return false;
    }
    state.ReadBackData.resize(std::max(ReadBackMinSize, EndAddress), 0x00);
    if (EndAddress < StartAddress || PacketSize == 0 || BytesPerAddress == 0) {
        writeUpgradeLine(readBackCannotStart(StartAddress, EndAddress, PacketSize));
        return false;
    }

    const unsigned requestLimit = std::min<unsigned>(PacketSize, BootDataFieldSize);
    HidDevice *const bootloader = linkState().BootLoaderHID;
    const uint64_t requestStep = std::max(1u, requestLimit / BytesPerAddress);
    const uint32_t blocks =
        uint32_t((uint64_t(EndAddress) - StartAddress + requestStep - 1) / requestStep);
    uint32_t blocksDone = 0;
    uint64_t address = StartAddress;
    while (address < EndAddress) {
        const uint64_t remaining = (EndAddress - address) * BytesPerAddress;
        const uint8_t size = uint8_t(std::min<uint64_t>(remaining, requestLimit));

        state.PICResponseReceived = false;
        if (!SendBootPacket(BuildCommandPacket(GET_DATA, uint32_t(address), size)))
            writeUpgradeLine(QStringLiteral("Get Data Failed"));

        switch (waitForBootReply(bootloader)) {
        case ReplyWait::Received:
            break;
        case ReplyWait::TimedOut:
            writeUpgradeLine(QStringLiteral("No reply from the bootloader: read back stopped"));
            return false;
        case ReplyWait::DeviceLeft:
            writeUpgradeLine(bootloader
                                 ? QStringLiteral("The bootloader left the bus: read back stopped")
                                 : QStringLiteral("No bootloader attached: read back stopped"));
            return false;
        }

        const TBootPacket &reply = state.GetDataReply;
        const unsigned k = reply[5];
        // Size 0, or less than one address, would not move on; more than the field cannot be.
        if (k == 0 || k > BootDataFieldSize || k < BytesPerAddress) {
            writeUpgradeLine(
                QStringLiteral("Bad reply from the bootloader (Size %1): read back stopped")
                    .arg(k));
            return false;
        }
        const int from = k < BootDataFieldSize ? 64 - int(k) : 6;
        const uint64_t imageSize = state.ReadBackData.size();
        if (address < imageSize)
            std::copy_n(reply.begin() + from, std::min<uint64_t>(k, imageSize - address),
                        state.ReadBackData.begin() + address);
        address += k / BytesPerAddress;
        if (progress)
            progress(std::min(++blocksDone, blocks), blocks);
    }
    writeUpgradeLine(QStringLiteral("Downloaded PIC Data"));
    return true;
}
