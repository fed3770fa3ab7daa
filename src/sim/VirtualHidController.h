#pragma once

#include "link/HidController.h"

#include <QList>
#include <QPointer>
#include <functional>

class VirtualDevice;

// The HID controller of the virtual bench. It raises the same events as the hidapi
// controller, always through the event loop, and hands the input reports of checked-out
// devices to the program in order. The bench owns the devices; the controller never
// deletes one.
class VirtualHidController : public HidController {
    Q_OBJECT
  public:
    explicit VirtualHidController(QObject *parent = nullptr);
    ~VirtualHidController() override;

    // Arrival for each plugged device, then one device change.
    void start() override;
    // JvHidCtrlEnumerate for each present device in plug order until it returns false.
    void Enumerate() override;
    // False when Idx is out of range or that device is already checked out.
    bool CheckOutByIndex(HidDevice *&HidDev, int Idx) override;
    // Inside a device change, the check-in waits for the change's end: a device checked out
    // again meanwhile stays checked out and loses none of its reports.
    void CheckIn(HidDevice *&HidDev) override;

    // Puts a device on the bus: arrival, then a device change (both queued; before start()
    // the start-up scan reports it instead).
    void plug(VirtualDevice *device);
    // Takes a device off the bus at once (writes fail from now on): unplug, then a device
    // change (both queued). The device is checked in.
    void unplug(VirtualDevice *device);

    bool isPlugged(const VirtualDevice *device) const;
    bool isCheckedOut(const VirtualDevice *device) const;
    QList<VirtualDevice *> presentDevices() const;
    bool isStarted() const { return m_started; }

  private:
    void deliver(VirtualDevice *device, const QByteArray &report64);
    void deliverHeldReports(VirtualDevice *device);
    bool hasHeldReports(const VirtualDevice *device) const;
    void dropHeldReports(const VirtualDevice *device);
    void handOver(VirtualDevice *device, const QByteArray &report64);
    void post(const std::function<void(HidControllerEvents *)> &event);
    void raiseDeviceChange(HidControllerEvents *events);
    bool isCheckInDeferred(const VirtualDevice *device) const;

    bool m_started = false;
    QList<QPointer<VirtualDevice>> m_present;
    QList<QPointer<VirtualDevice>> m_checkedOut;
    bool m_inDeviceChange = false;
    // Checked-out devices whose check-in waits for the end of the device change.
    QList<QPointer<VirtualDevice>> m_deferredCheckIns;
    // Reports that came while their device's check-in was deferred, in arrival order.
    QList<std::pair<QPointer<VirtualDevice>, QByteArray>> m_heldReports;
};
