/*
 * Simulates a USB bus: keeps the devices present and those checked out, and tells the host's event
 * receiver about changes. Arrivals, unplugs, device changes and refused openings go through post
 * and so arrive on a later turn of the event loop, whereas enumeration and input data call the
 * receiver directly. Input data reach it only while the device is checked out. Before start,
 * plugging changes the lists without announcing anything; start then reports the devices already
 * present. The lists hold QPointers, so a device destroyed elsewhere turns null instead of
 * dangling.
 */
#include "VirtualHidController.h"

#include "VirtualDevice.h"

#include "link/HidPermission.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSimHid, "lumarek.sim.hid", QtInfoMsg)

VirtualHidController::VirtualHidController(QObject *parent) : HidController(parent) {}

VirtualHidController::~VirtualHidController() {
    for (const QPointer<VirtualDevice> &device : std::as_const(m_present)) {
        if (device) {
            // Disconnected first, so that nothing the device emits while leaving the bus comes
            // back into a controller that is being destroyed.
            disconnect(device, nullptr, this, nullptr);
            device->setOnBus(false);
        }
    }
}

void VirtualHidController::start() {
    if (m_started)
        return;
    m_started = true;
    for (const QPointer<VirtualDevice> &device : std::as_const(m_present)) {
        // The event runs later, and the device may be destroyed by then; the guard turns null and
        // the arrival is skipped.
        QPointer<VirtualDevice> guard = device;
        post([guard](HidControllerEvents *events) {
            if (guard)
                events->JvHidCtrlArrival(guard);
        });
    }
    // Queued after the arrivals, so the host hears of the single devices first and of the change
    // once.
    post([](HidControllerEvents *events) { events->JvHidCtrlDeviceChange(); });
}

void VirtualHidController::Enumerate() {
    if (!m_events)
        return;
    // A copy: the callback may plug or unplug devices.
    const QList<VirtualDevice *> devices = presentDevices();
    // The index passed here is the one CheckOutByIndex expects, but it holds only while the set of
    // devices stays the same: once device 0 of two is unplugged, the other moves from 1 to 0.
    for (int idx = 0; idx < devices.size(); ++idx) {
        if (!m_events->JvHidCtrlEnumerate(devices[idx], idx))
            break;
    }
}

bool VirtualHidController::CheckOutByIndex(HidDevice *&HidDev, int Idx) {
    HidDev = nullptr;
    const QList<VirtualDevice *> devices = presentDevices();
    // A device already held cannot be checked out twice. HidDev was cleared above, so it is null
    // after every failure.
    if (Idx < 0 || Idx >= devices.size() || isCheckedOut(devices[Idx]))
        return false;
    if (devices[Idx]->isOpenRefused()) {
        // Told through the event loop, as the hidapi controller tells it.
        const HidAttributes ids = devices[Idx]->Attributes();
        const QString message =
            hidPermissionMessage(devices[Idx]->path(), ids.VendorID, ids.ProductID);
        QPointer<VirtualDevice> guard = devices[Idx];
        post([guard, message](HidControllerEvents *events) {
            if (guard)
                events->hidOpenFailed(guard, message);
        });
        return false;
    }
    m_checkedOut.append(devices[Idx]);
    HidDev = devices[Idx];
    qCDebug(lcSimHid) << "checked out" << devices[Idx]->name();
    return true;
}

void VirtualHidController::CheckIn(HidDevice *&HidDev) {
    for (qsizetype i = 0; i < m_checkedOut.size(); ++i) {
        // The null check keeps a null HidDev from matching the entry of a destroyed device.
        if (m_checkedOut[i] && static_cast<HidDevice *>(m_checkedOut[i].data()) == HidDev) {
            qCDebug(lcSimHid) << "checked in" << m_checkedOut[i]->name();
            m_checkedOut.removeAt(i);
            break;
        }
    }
    // Cleared even when no entry matched, for instance because unplug had already removed the
    // device.
    HidDev = nullptr;
}

void VirtualHidController::plug(VirtualDevice *device) {
    if (device == nullptr || isPlugged(device))
        return;
    // Listed and connected before it goes onto the bus, so that signals emitted during its plug-in
    // already find the controller ready.
    m_present.append(device);
    connect(device, &VirtualDevice::inputReport, this,
            [this, device](const QByteArray &report64) { deliver(device, report64); });
    connect(device, &VirtualDevice::unplugRequested, this, [this, device] { unplug(device); });
    qCDebug(lcSimHid) << "plugged" << device->name();
    device->setOnBus(true);
    if (!m_started)
        return;
    QPointer<VirtualDevice> guard = device;
    post([guard](HidControllerEvents *events) {
        if (guard)
            events->JvHidCtrlArrival(guard);
    });
    post([](HidControllerEvents *events) { events->JvHidCtrlDeviceChange(); });
}

void VirtualHidController::unplug(VirtualDevice *device) {
    if (device == nullptr || !isPlugged(device))
        return;
    // Leaves both lists before the host is told, so when the unplug event arrives the device can
    // no longer be enumerated and its check-out has already ended.
    m_present.removeAll(device);
    m_checkedOut.removeAll(device);
    disconnect(device, nullptr, this, nullptr);
    qCDebug(lcSimHid) << "unplugged" << device->name();
    device->setOnBus(false);
    if (!m_started)
        return;
    // The unplug event needs a live object; if the device is destroyed first, the host gets only
    // the device change below.
    QPointer<VirtualDevice> guard = device;
    post([guard](HidControllerEvents *events) {
        if (guard)
            events->JvHidCtrlDeviceUnplug(guard);
    });
    post([](HidControllerEvents *events) { events->JvHidCtrlDeviceChange(); });
}

// Callers must rule out null first, since the QPointer of a destroyed device compares equal to a
// null pointer.
bool VirtualHidController::isPlugged(const VirtualDevice *device) const {
    for (const QPointer<VirtualDevice> &present : m_present) {
        if (present == device)
            return true;
    }
    return false;
}

bool VirtualHidController::isCheckedOut(const VirtualDevice *device) const {
    for (const QPointer<VirtualDevice> &held : m_checkedOut) {
        if (held == device)
            return true;
    }
    return false;
}

// Skips destroyed devices and keeps the plug order, so indexes run without gaps.
QList<VirtualDevice *> VirtualHidController::presentDevices() const {
    QList<VirtualDevice *> devices;
    for (const QPointer<VirtualDevice> &device : m_present) {
        if (device)
            devices.append(device);
    }
    return devices;
}

void VirtualHidController::deliver(VirtualDevice *device, const QByteArray &report64) {
    // A device that was checked in may still have reports on their way; they are dropped,
    // as the hidapi controller drops what its reader hands over too late.
    if (!m_events || !isCheckedOut(device))
        return;
    // The report ID 0 travels as its own argument, so the data are the 64 bytes without it. The
    // pointer refers to the caller's report and must not be kept beyond the call.
    m_events->JvHidCtrlDeviceData(device, 0,
                                  reinterpret_cast<const uint8_t *>(report64.constData()),
                                  uint16_t(report64.size()));
}

void VirtualHidController::post(const std::function<void(HidControllerEvents *)> &event) {
    QMetaObject::invokeMethod(
        this,
        [this, event] {
            // Checked when the event runs rather than when it is posted, so a receiver removed in
            // between is not called. Queuing also keeps the host's callbacks from running inside
            // plug, unplug or CheckOutByIndex.
            if (m_events)
                event(m_events);
        },
        Qt::QueuedConnection);
}
