#pragma once

#include "HidDevice.h"

#include <QObject>
#include <QString>
#include <cstdint>

// The six events of a HID controller, delivered on the main thread.
class HidControllerEvents {
  public:
    virtual ~HidControllerEvents() = default;

    virtual void JvHidCtrlArrival(HidDevice *HidDev) = 0;
    // The device object and its attributes stay valid for the duration of the call.
    virtual void JvHidCtrlDeviceUnplug(HidDevice *HidDev) = 0;
    // After the arrivals and unplugs of one change, and once after the start-up scan.
    virtual void JvHidCtrlDeviceChange() = 0;
    // Called by Enumerate for each present device; false stops the walk.
    virtual bool JvHidCtrlEnumerate(HidDevice *HidDev, int Idx) = 0;
    // One input report of a held device; data points past the report ID byte.
    virtual void JvHidCtrlDeviceData(HidDevice *HidDev, uint8_t ReportID, const uint8_t *Data,
                                     uint16_t Size) = 0;
    virtual void JvHidCtrlDeviceDataError(HidDevice *HidDev, int Error) = 0;
    // A known kind of device is present but could not be opened; message is for the user.
    virtual void hidOpenFailed(HidDevice *HidDev, const QString &message) {
        Q_UNUSED(HidDev);
        Q_UNUSED(message);
    }
};

// The device controller: finds HID devices, reports them coming and going, and reads the
// input reports of the devices the program has checked out.
class HidController : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    ~HidController() override = default;

    void setEvents(HidControllerEvents *events) { m_events = events; }
    HidControllerEvents *events() const { return m_events; }

    // Start-up scan: one arrival per present device, then one device change. Later changes
    // are reported as they happen.
    virtual void start() = 0;
    virtual void Enumerate() = 0;
    // Reserves the device at Idx and starts delivering its reports. HidDev is the device on
    // success and nullptr otherwise.
    virtual bool CheckOutByIndex(HidDevice *&HidDev, int Idx) = 0;
    // Stops reading, releases the device and sets HidDev to nullptr. Never waits for the
    // main thread, so it cannot deadlock against a reader handing over a report.
    virtual void CheckIn(HidDevice *&HidDev) = 0;

  protected:
    HidControllerEvents *m_events = nullptr;
};
