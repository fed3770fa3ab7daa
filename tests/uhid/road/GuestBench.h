#pragma once

#include "link/HidController.h"

#include <QByteArray>
#include <QString>
#include <QThread>
#include <map>
#include <vector>

// The kind of device an event was about, read from the device inside the event.
struct DeviceKey {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    auto operator<=>(const DeviceKey &) const = default;
};

inline constexpr DeviceKey BoardKey{0x1209, 0x7A31};
inline constexpr DeviceKey LockedBoardKey{0x1209, 0x7A32};
inline constexpr DeviceKey BootloaderKey{0x04D8, 0x003C};

struct DeviceEvent {
    enum Kind { Arrival, Unplug, Change, OpenFailed, DataError } kind;
    DeviceKey device;
    QString text; // the path, or the message of OpenFailed
};

struct InputReport {
    uint8_t reportId;
    QByteArray data;
};

// Handles the controller's events as the program does: on each device change it checks in
// what it holds and checks out every board and bootloader again; an unplug only drops the
// hold. Everything it sees is recorded, with the thread it came on.
class GuestEvents : public HidControllerEvents {
  public:
    explicit GuestEvents(HidController &controller) : m_controller(controller) {}

    void JvHidCtrlArrival(HidDevice *HidDev) override;
    void JvHidCtrlDeviceUnplug(HidDevice *HidDev) override;
    void JvHidCtrlDeviceChange() override;
    bool JvHidCtrlEnumerate(HidDevice *HidDev, int Idx) override;
    void JvHidCtrlDeviceData(HidDevice *HidDev, uint8_t ReportID, const uint8_t *Data,
                             uint16_t Size) override;
    void JvHidCtrlDeviceDataError(HidDevice *HidDev, int Error) override;
    void hidOpenFailed(HidDevice *HidDev, const QString &message) override;

    HidDevice *held(DeviceKey key) const;
    int count(DeviceEvent::Kind kind, DeviceKey key = {}) const;
    // Whether the kinds happened in this order for these devices (others may lie between).
    bool happenedInOrder(const std::vector<std::pair<DeviceEvent::Kind, DeviceKey>> &order) const;

    std::vector<DeviceEvent> events;
    std::map<DeviceKey, std::vector<InputReport>> reports;
    bool offMainThread = false;

  private:
    void noteThread();

    HidController &m_controller;
    std::map<DeviceKey, HidDevice *> m_held;
};
