#pragma once

#include "link/SerialProcesses.h"
#include "link/TimeBase.h"
#include "upgrade/PICUpgradeUtils.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

// The upgrade console as a test sees it: every line, errors already prefixed as the window
// prints them.
class ConsoleCapture : public UpgradeConsole {
  public:
    ConsoleCapture() { setUpgradeConsole(this); }
    ~ConsoleCapture() override { setUpgradeConsole(nullptr); }

    void writeLine(const QString &line) override { lines << line; }
    void ErrorInHexFile(const QString &ErrorMsg) override {
        errors << ErrorMsg;
        lines << QStringLiteral("Error: ") + ErrorMsg;
    }

    QStringList lines;
    QStringList errors;
};

// A bootloader device that records every report written to it. A responder, when set, sees
// each packet after the write has returned, through the event loop, as a real device's
// reply would come.
class FakeBootDevice : public HidDevice {
  public:
    HidAttributes Attributes() const override { return {0x04D8, 0x003C}; }
    int OutputReportByteLength() const override { return 65; }
    bool WriteFile(const uint8_t *data, int toWrite) override {
        reportIds.push_back(data[0]);
        lengths.push_back(toWrite);
        TBootPacket packet{};
        std::copy_n(data + 1, packet.size(), packet.begin());
        sent.push_back(packet);
        unansweredAtWrite.push_back(unanswered);
        if (respond) {
            ++unanswered;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [this, packet] {
                    --unanswered;
                    if (respond)
                        respond(packet);
                },
                Qt::QueuedConnection);
        }
        return !failWrites;
    }
    QString path() const override { return QStringLiteral("fake:bootloader"); }

    std::vector<TBootPacket> sent;
    std::vector<uint8_t> reportIds;
    std::vector<int> lengths;
    // How many earlier packets were still waiting for their reply when each was written.
    std::vector<int> unansweredAtWrite;
    int unanswered = 0;
    bool failWrites = false;
    std::function<void(const TBootPacket &)> respond;
};

inline THIDPktData toPktData(const TBootPacket &packet) {
    THIDPktData data{};
    std::copy(packet.begin(), packet.end(), data.begin());
    return data;
}

inline uint32_t packetAddress(const TBootPacket &packet) {
    return uint32_t(packet[1]) | uint32_t(packet[2]) << 8 | uint32_t(packet[3]) << 16 |
           uint32_t(packet[4]) << 24;
}

// A GET_DATA reply as the part sends it: Size bytes from image, right-justified.
inline THIDPktData getDataReply(uint32_t address, uint8_t size,
                                const std::function<uint8_t(uint32_t)> &byteAt) {
    THIDPktData reply{};
    reply[0] = GET_DATA;
    for (int i = 0; i < 4; ++i)
        reply[1 + i] = uint8_t(address >> (8 * i));
    reply[5] = size;
    const int n = std::min<int>(size, 58);
    for (int i = 0; i < n; ++i)
        reply[64 - n + i] = byteAt(address + uint32_t(i));
    return reply;
}

// One Intel HEX record with its checksum, upper-case digits.
inline QByteArray record(uint8_t type, uint16_t address, const QByteArray &data) {
    QByteArray bytes;
    bytes.append(char(data.size()));
    bytes.append(char(address >> 8));
    bytes.append(char(address & 0xFF));
    bytes.append(char(type));
    bytes.append(data);
    uint8_t sum = 0;
    for (char c : bytes)
        sum = uint8_t(sum + uint8_t(c));
    bytes.append(char(uint8_t(0 - sum)));
    return ":" + bytes.toHex().toUpper();
}

// Every case starts from a fresh link and bootloader state, real time and no console.
class BootTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resetLinkState();
        resetBootState();
        TimeBase::setScale(1.0);
    }
    void TearDown() override {
        QCoreApplication::processEvents();
        resetLinkState();
        resetBootState();
        TimeBase::setScale(1.0);
    }

    // The layout the upgrade window sets up when it is shown.
    static void useWindowLayout() {
        BootloaderState &state = bootState();
        state.BytesPerAddressProgram = 1;
        state.BytesPerAddressEEPROM = 1;
        state.BytesPerAddressConfig = 1;
        state.BytesPerWordProgram = 2;
    }

    void attach(FakeBootDevice &device) { linkState().BootLoaderHID = &device; }

    ConsoleCapture console;
};
