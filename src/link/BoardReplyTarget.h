#pragma once

#include <QString>
#include <cstdint>

enum class TFixtureType : uint8_t { ftyNONE = 0, ftyDareRoZi = 1 };

// What the board reply parser reaches in the main window: status texts, the Command
// Window, the charger display, the identity properties and the window's own messages.
class BoardReplyTarget {
  public:
    virtual ~BoardReplyTarget() = default;

    // PanelNum -1: the single text, or panel 0 in two-panel mode; 0 and 1: that panel.
    virtual void SbarInfoMsg(const QString &MsgStr, int PanelNum) = 0;
    virtual void WriteDebugString(const QString &DebugStr) = 0;
    virtual void UpdateChargerStatus(uint8_t Chg1, uint8_t Chg2) = 0;

    virtual void SetAPILevel_USB(uint8_t Value) = 0;
    virtual void SetAPILevel_BTLE(uint8_t Value) = 0;
    virtual void SetFixtureConnected(bool Value) = 0;
    virtual TFixtureType FixtureType() const = 0;
    virtual void SetFixtureType(TFixtureType Value) = 0;
    virtual QString SerialNumberStr() const = 0;
    virtual void SetSerialNumberStr(const QString &Value) = 0;
    virtual void SetFirmwareVerStr(const QString &Value) = 0;

    // Disables the polling timer (a board-type reply arrived).
    virtual void StopPolling() = 0;
    // Marks the board's device-table entry as initialised.
    virtual void MarkBoardInitDone() = 0;
    virtual void PostToMainWindow(int Msg, intptr_t WParam, intptr_t LParam) = 0;
    // Appends a dump of the receive queue to the log file.
    virtual void DumpQ() = 0;
};
