#pragma once

#include "BoardReplyTarget.h"
#include "HidDevice.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

// The connection handshake with one board, outside any window: the board-type request is
// sent up to Attempts times, each given AttemptMs, while the chain of serial number,
// firmware version and API level runs through the board reply parser and dispatcher. The
// caller hands every input report of the board to onBoardReport(). It uses the process's one
// link state, so one handshake runs at a time.
class BoardHandshake : public QObject, public BoardReplyTarget {
    Q_OBJECT
  public:
    static constexpr int AttemptMs = 2000;
    static constexpr int Attempts = 4;

    explicit BoardHandshake(QObject *parent = nullptr);

    // Empties the receive queue and the parser first. gone() ends the wait at once (the
    // board left the bus). True when board type, serial number and API level came back.
    bool run(HidDevice *board, const std::function<bool()> &gone = {});
    void onBoardReport(const uint8_t *data, int size);

    bool identified() const { return m_fixtureType != TFixtureType::ftyNONE; }
    // Without their "S/N: " and "Firmware Ver: " labels; empty until the reply came.
    QString serial() const { return m_serial; }
    QString firmware() const { return m_firmware; }
    uint8_t apiLevel() const { return m_apiLevel; }
    // The board's printed text lines, for a trace.
    const QStringList &debugLines() const { return m_debugLines; }

    // BoardReplyTarget
    void SbarInfoMsg(const QString &MsgStr, int PanelNum) override;
    void WriteDebugString(const QString &DebugStr) override;
    void UpdateChargerStatus(uint8_t, uint8_t) override {}
    void SetAPILevel_USB(uint8_t Value) override { m_apiLevel = Value; }
    void SetAPILevel_BTLE(uint8_t) override {}
    void SetFixtureConnected(bool) override {}
    TFixtureType FixtureType() const override { return m_fixtureType; }
    void SetFixtureType(TFixtureType Value) override { m_fixtureType = Value; }
    QString SerialNumberStr() const override { return m_serialText; }
    void SetSerialNumberStr(const QString &Value) override;
    void SetFirmwareVerStr(const QString &Value) override;
    void StopPolling() override {}
    void MarkBoardInitDone() override {}
    void PostToMainWindow(int Msg, intptr_t WParam, intptr_t LParam) override;
    void DumpQ() override {}

  protected:
    void customEvent(QEvent *event) override;

  private:
    bool complete() const;

    HidDevice *m_board = nullptr;
    TFixtureType m_fixtureType = TFixtureType::ftyNONE;
    QString m_serialText;
    QString m_serial;
    QString m_firmware;
    uint8_t m_apiLevel = 0;
    QStringList m_debugLines;
};
