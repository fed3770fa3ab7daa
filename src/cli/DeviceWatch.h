#pragma once

#include "link/BoardHandshake.h"
#include "link/HidController.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

enum class DeviceRole { Board, Bootloader };

// One board or bootloader on the bus, as the last enumeration saw it.
struct PresentDevice {
    HidDevice *device = nullptr;
    int index = 0;
    DeviceRole role = DeviceRole::Board;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    QString path;
    QString port;
};

// The command line's view of the bus: which boards and bootloaders are present, by port,
// kept up to date through the controller's events. It checks out the one board or the one
// bootloader a command works on and hands their input reports to the handshake and to the
// bootloader reply handlers.
class DeviceWatch : public QObject, public HidControllerEvents {
    Q_OBJECT
  public:
    DeviceWatch(HidController &controller, uint16_t boardVid, uint16_t boardPid);
    ~DeviceWatch() override;

    // Starts the controller and waits (bounded) for its start-up scan.
    bool start();

    const QList<PresentDevice> &devices() const { return m_devices; }
    QList<PresentDevice> devices(DeviceRole role) const;
    const PresentDevice *find(HidDevice *device) const;
    const PresentDevice *onPort(DeviceRole role, const QString &port) const;
    bool isPresent(HidDevice *device) const { return find(device) != nullptr; }

    // Waits in the event loop until done() holds or boundMs program milliseconds passed.
    bool waitFor(const std::function<bool()> &done, int boundMs);

    // Opens the board for the handshake, or the bootloader for the engine (it becomes the
    // link's BootLoaderHID). On failure, reason says why and permissionDenied tells the
    // missing permission apart.
    bool checkOut(const PresentDevice &present, QString &reason, bool &permissionDenied);
    void checkIn(HidDevice *device);

    // The connection handshake with a checked-out board; ends early when it leaves the bus.
    bool handshake(HidDevice *board);
    const BoardHandshake &lastHandshake() const { return m_handshake; }

    // HidControllerEvents
    void JvHidCtrlArrival(HidDevice *) override {}
    void JvHidCtrlDeviceUnplug(HidDevice *HidDev) override;
    void JvHidCtrlDeviceChange() override;
    bool JvHidCtrlEnumerate(HidDevice *HidDev, int Idx) override;
    void JvHidCtrlDeviceData(HidDevice *HidDev, uint8_t ReportID, const uint8_t *Data,
                             uint16_t Size) override;
    void JvHidCtrlDeviceDataError(HidDevice *, int) override {}
    void hidOpenFailed(HidDevice *HidDev, const QString &message) override;

  signals:
    // The devices present have been enumerated again.
    void changed();
    // A device has left the bus; the pointer is for comparison only.
    void deviceLeft(HidDevice *device, const QString &port);

  private:
    HidController &m_controller;
    uint16_t m_boardVid;
    uint16_t m_boardPid;
    bool m_scanned = false;
    QList<PresentDevice> m_devices;
    QList<PresentDevice> m_enumerating;
    QList<HidDevice *> m_held;
    HidDevice *m_board = nullptr;
    QByteArray m_bootBytes;
    BoardHandshake m_handshake;
    QHash<HidDevice *, QString> m_openFailures;
};
