#pragma once

#include "VirtualBoardConfig.h"

#include <QObject>
#include <QTimer>
#include <cstdint>

class VirtualBoard;
class VirtualBootloader;
class VirtualHidController;

// The whole virtual bench: a HID controller with the charging board and its bootloader.
// It closes the firmware loop as the real board does: cmdFWUpdate takes the board off the
// bus and brings the bootloader; the bootloader's reset takes it off again and the board
// returns with the version found in the flashed image. Nothing is plugged at first.
class VirtualBench : public QObject {
    Q_OBJECT
  public:
    static constexpr uint16_t DefaultBoardVendorId = 0x1209;
    static constexpr uint16_t DefaultBoardProductId = 0x7A31;
    // Program milliseconds between one device leaving the bus and the other arriving.
    static constexpr int DefaultRestartDelayMs = 300;

    // With a controller given, the bench's devices share that bus (a rack of boards) and the
    // bench leaves the controller to its owner; otherwise the bench has a controller of its own.
    explicit VirtualBench(const VirtualBoardConfig &config = {},
                          uint16_t boardVid = DefaultBoardVendorId,
                          uint16_t boardPid = DefaultBoardProductId, QObject *parent = nullptr,
                          VirtualHidController *sharedController = nullptr);
    ~VirtualBench() override;

    VirtualHidController *controller() const { return m_controller; }
    VirtualBoard *board() const { return m_board; }
    VirtualBootloader *bootloader() const { return m_bootloader; }

    // The user's hand on the cable; each cancels a restart under way.
    void plugBoard();
    void unplugBoard();
    void plugBootloader();
    void unplugBootloader();

    // The port both devices report (empty: unknown, as for the single bench of the window).
    void setPhysicalPort(const QString &port);

    int restartDelayMs() const { return m_restartDelayMs; }
    void setRestartDelayMs(int ms) { m_restartDelayMs = ms < 0 ? 0 : ms; }
    // Program milliseconds per input report, for both devices.
    void setReportIntervalMs(int ms);

  signals:
    // The bootloader has arrived after cmdFWUpdate.
    void enteredBootloader();
    // The board has returned after the bootloader's reset.
    void returnedToBoard();

  private:
    void startBootloader();
    void restartBoard();

    VirtualHidController *m_controller;
    bool m_ownsController;
    VirtualBoard *m_board;
    VirtualBootloader *m_bootloader;
    // The restart under way: plugs the device that comes next.
    QTimer m_restart;
    bool m_restartToBootloader = false;
    int m_restartDelayMs = DefaultRestartDelayMs;
};
