#pragma once

#include "BoardPacketFrame.h"
#include "VirtualBoardConfig.h"
#include "VirtualDevice.h"

#include <QElapsedTimer>
#include <QList>
#include <QTimer>
#include <array>
#include <cstdint>

// One charger of the virtual board, as the board knows it (ChargerID 1 or 2).
struct VirtualCharger {
    bool powered = false;
    // Status code: 7 shutdown, 2 charging, 1 done.
    uint8_t state = 7;
    // Potentiometer words last set, and those kept for use without the computer.
    std::array<uint16_t, 2> current{};
    std::array<uint16_t, 2> storedCurrent{};
};

// The charging board of the virtual bench: answers every board command with one reply per
// report, runs both chargers and prints a text line now and then.
class VirtualBoard : public VirtualDevice {
    Q_OBJECT
  public:
    static constexpr uint16_t DefaultVendorId = 0x1209;
    static constexpr uint16_t DefaultProductId = 0x7A31;
    // Status codes of a charger.
    static constexpr uint8_t StateDone = 1;
    static constexpr uint8_t StateCharging = 2;
    static constexpr uint8_t StateShutdown = 7;
    // Program milliseconds from plug-in to the greeting: the host has opened the device by
    // then, so the line is not lost.
    static constexpr int GreetingDelayMs = 200;
    // Highest potentiometer word (full scale).
    static constexpr uint16_t PotFullScale = 256;

    explicit VirtualBoard(const VirtualBoardConfig &config = {}, uint16_t vendor = DefaultVendorId,
                          uint16_t product = DefaultProductId, QObject *parent = nullptr);

    const VirtualBoardConfig &config() const { return m_config; }
    void setConfig(const VirtualBoardConfig &config);
    void setFirmwareVersion(uint8_t major, uint8_t minor);

    // chargerId 1 or 2; any other id gives charger 1.
    const VirtualCharger &charger(int chargerId) const;
    // Bits 0 to 2: ChargerID 2 (shown as "Charger #1"); bits 4 to 6: ChargerID 1.
    uint8_t statusByte() const;

    // Every well-framed command read since the last clear, in order.
    const QList<ReceivedCommand> &receivedCommands() const { return m_received; }
    void clearReceivedCommands() { m_received.clear(); }

    // Sends raw bytes as input reports of 64 bytes (the last one zero padded): any
    // corrupted or oversized reply a test needs.
    void injectBytes(const QByteArray &bytes);
    // Prints one line (CR LF appended) whether or not text lines are switched on.
    void printLine(const QString &text);

  signals:
    // cmdFWUpdate: the board restarts into its bootloader; the bench takes it off the bus.
    void firmwareUpdateRequested();
    void commandReceived(quint8 code, const QByteArray &payload);

  protected:
    void handleOutputReport(const QByteArray &report64) override;
    void pluggedIn() override;
    void unplugged() override;

  private:
    void execute(const ReceivedCommand &command);
    void answerBoardType();
    void setPower(int chargerId, bool on);
    bool readPotWords(const QByteArray &payload, std::array<uint16_t, 2> &words) const;
    void reply(uint8_t code, const QByteArray &payload);
    void acknowledge(uint8_t code);
    void refuse(uint8_t code);
    void chargingDone(int chargerId);
    VirtualCharger &chargerRef(int chargerId);
    static bool validChargerId(int chargerId) { return chargerId == 1 || chargerId == 2; }

    VirtualBoardConfig m_config;
    std::array<VirtualCharger, 2> m_chargers;
    std::array<QTimer, 2> m_chargeTimers;
    QTimer m_greeting;
    QTimer m_textTimer;
    QElapsedTimer m_upTime;
    QList<ReceivedCommand> m_received;
    // Board-type requests read since the board came onto the bus.
    int m_boardTypeRequests = 0;
};
