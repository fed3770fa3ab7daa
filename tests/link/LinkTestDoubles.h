#pragma once

#include "link/BoardReplyTarget.h"
#include "link/HidDevice.h"

#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace linktest {

using Bytes = std::vector<uint8_t>;

// "FF FF 23" -> {0xFF, 0xFF, 0x23}
inline Bytes hex(const std::string &text) {
    Bytes bytes;
    std::istringstream in(text);
    std::string item;
    // Items are separated by white space. std::stoul throws on text that is not hex, and the cast
    // keeps only the low eight bits, so "1FF" would become 0xFF.
    while (in >> item)
        bytes.push_back(static_cast<uint8_t>(std::stoul(item, nullptr, 16)));
    return bytes;
}

// Copies the characters without a terminating zero, so the result can stand in the middle of a
// packet.
inline Bytes latin1(const std::string &text) { return Bytes(text.begin(), text.end()); }

// Bytes is only an alias for a std::vector, so argument-dependent lookup does not find this
// operator. Code outside the namespace needs "using namespace linktest" to write a + b.
inline Bytes operator+(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One input report: the bytes, then zeros up to 64.
inline Bytes report(Bytes bytes) {
    // The max keeps longer input whole: 11 bytes grow to 64, while 70 stay 70 instead of being
    // cut.
    bytes.resize(std::max<size_t>(bytes.size(), 64), 0);
    return bytes;
}

// A HID device that keeps every output report written to it.
class RecordingHidDevice : public HidDevice {
  public:
    explicit RecordingHidDevice(int reportLength = 65, uint16_t vendor = 0, uint16_t product = 0)
        : m_reportLength(reportLength), m_attributes{vendor, product} {}

    HidAttributes Attributes() const override { return m_attributes; }
    int OutputReportByteLength() const override { return m_reportLength; }
    bool WriteFile(const uint8_t *data, int toWrite) override {
        // The bytes are copied and recorded before the result is returned, so a write that is made
        // to fail through writeSucceeds is listed too.
        writes.emplace_back(data, data + toWrite);
        return writeSucceeds;
    }
    QString path() const override { return QStringLiteral("recording"); }

    std::vector<Bytes> writes;
    bool writeSucceeds = true;

  private:
    int m_reportLength;
    HidAttributes m_attributes;
};

// The main window as the reply parser sees it: every call is kept as one line of text, in
// order, so a test states the whole effect of a stream in one list.
class RecordingReplyTarget : public BoardReplyTarget {
  public:
    void SbarInfoMsg(const QString &MsgStr, int PanelNum) override {
        // The number is filled in first and the message last, so a percent sign inside the message
        // is not taken for a placeholder.
        events << QStringLiteral("sbar %1: %2").arg(PanelNum).arg(MsgStr);
    }
    void WriteDebugString(const QString &DebugStr) override {
        events << QStringLiteral("debug: ") + DebugStr;
    }
    void UpdateChargerStatus(uint8_t Chg1, uint8_t Chg2) override {
        events << QStringLiteral("charger status %1 %2").arg(Chg1).arg(Chg2);
    }
    void SetAPILevel_USB(uint8_t Value) override {
        events << QStringLiteral("API level USB %1").arg(Value);
        // Runs after the event is logged, so whatever a nested receive adds comes after the "API
        // level USB" line.
        if (onApiLevelUsb)
            onApiLevelUsb();
    }
    void SetAPILevel_BTLE(uint8_t Value) override {
        events << QStringLiteral("API level BTLE %1").arg(Value);
    }
    void SetFixtureConnected(bool Value) override {
        events << QStringLiteral("fixture connected %1").arg(Value);
    }
    TFixtureType FixtureType() const override { return fixtureType; }
    void SetFixtureType(TFixtureType Value) override {
        // Stored as well as logged, because the parser can read the type back through
        // FixtureType().
        fixtureType = Value;
        events << QStringLiteral("fixture type %1").arg(static_cast<int>(Value));
    }
    QString SerialNumberStr() const override { return serialNumber; }
    void SetSerialNumberStr(const QString &Value) override {
        serialNumber = Value;
        events << QStringLiteral("serial number: ") + Value;
    }
    void SetFirmwareVerStr(const QString &Value) override {
        events << QStringLiteral("firmware: ") + Value;
    }
    void StopPolling() override { events << QStringLiteral("stop polling"); }
    void MarkBoardInitDone() override { events << QStringLiteral("board init done"); }
    void PostToMainWindow(int Msg, intptr_t WParam, intptr_t LParam) override {
        // The message number is written in hex and the two parameters in decimal, so message 0x406
        // with 1 and 0 reads "post 406 1 0".
        events << QStringLiteral("post %1 %2 %3").arg(Msg, 0, 16).arg(WParam).arg(LParam);
    }
    // Counted apart from events, so that dumps do not clutter every expected list.
    void DumpQ() override { ++dumps; }

    QStringList events;
    int dumps = 0;
    TFixtureType fixtureType = TFixtureType::ftyNONE;
    QString serialNumber;
    // Runs inside SetAPILevel_USB, as the modal API-level warning pumps events.
    std::function<void()> onApiLevelUsb;
};

} // namespace linktest
