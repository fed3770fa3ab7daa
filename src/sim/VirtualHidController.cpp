#include "VirtualHidController.h"

#include "VirtualDevice.h"

#include "link/HidPermission.h"

#include <QLoggingCategory>
#include <QScopeGuard>
#include <algorithm>

Q_LOGGING_CATEGORY(lcSimHid, "lumarek.sim.hid", QtInfoMsg)

VirtualHidController::VirtualHidController(QObject *parent) : HidController(parent) {}

VirtualHidController::~VirtualHidController() {
    for (const QPointer<VirtualDevice> &device : std::as_const(m_present)) {
        if (device) {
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
        QPointer<VirtualDevice> guard = device;
        post([guard](HidControllerEvents *events) {
            if (guard)
                events->JvHidCtrlArrival(guard);
        });
    }
    post([this](HidControllerEvents *events) { raiseDeviceChange(events); });
}

void VirtualHidController::Enumerate() {
    if (!m_events)
        return;
    // A copy: the callback may plug or unplug devices.
    const QList<VirtualDevice *> devices = presentDevices();
    for (int idx = 0; idx < devices.size(); ++idx) {
        if (!m_events->JvHidCtrlEnumerate(devices[idx], idx))
            break;
    }
}

bool VirtualHidController::CheckOutByIndex(HidDevice *&HidDev, int Idx) {
    HidDev = nullptr;
    const QList<VirtualDevice *> devices = presentDevices();
    if (Idx < 0 || Idx >= devices.size())
        return false;
    if (isCheckInDeferred(devices[Idx])) {
        m_deferredCheckIns.removeAll(devices[Idx]);
        qCDebug(lcSimHid) << devices[Idx]->name() << "stays checked out across the device change";
        if (hasHeldReports(devices[Idx]))
            QMetaObject::invokeMethod(
                this,
                [this, device = QPointer<VirtualDevice>(devices[Idx])] {
                    if (device)
                        deliverHeldReports(device);
                },
                Qt::QueuedConnection);
        HidDev = devices[Idx];
        return true;
    }
    if (isCheckedOut(devices[Idx]))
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
        if (m_checkedOut[i] && static_cast<HidDevice *>(m_checkedOut[i].data()) == HidDev) {
            VirtualDevice *device = m_checkedOut[i];
            if (m_inDeviceChange) {
                if (!isCheckInDeferred(device))
                    m_deferredCheckIns.append(device);
                qCDebug(lcSimHid) << "check-in of" << device->name()
                                  << "waits for the end of the device change";
            } else {
                qCDebug(lcSimHid) << "checked in" << device->name();
                dropHeldReports(device);
                m_checkedOut.removeAt(i);
            }
            break;
        }
    }
    HidDev = nullptr;
}

void VirtualHidController::plug(VirtualDevice *device) {
    if (device == nullptr || isPlugged(device))
        return;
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
    post([this](HidControllerEvents *events) { raiseDeviceChange(events); });
}

void VirtualHidController::unplug(VirtualDevice *device) {
    if (device == nullptr || !isPlugged(device))
        return;
    m_present.removeAll(device);
    m_checkedOut.removeAll(device);
    m_deferredCheckIns.removeAll(device);
    dropHeldReports(device);
    disconnect(device, nullptr, this, nullptr);
    qCDebug(lcSimHid) << "unplugged" << device->name();
    device->setOnBus(false);
    if (!m_started)
        return;
    QPointer<VirtualDevice> guard = device;
    post([guard](HidControllerEvents *events) {
        if (guard)
            events->JvHidCtrlDeviceUnplug(guard);
    });
    post([this](HidControllerEvents *events) { raiseDeviceChange(events); });
}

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
    // Held while the check-in is deferred, and behind what was held until that is out.
    if (isCheckInDeferred(device) || hasHeldReports(device)) {
        m_heldReports.append({device, report64});
        deliverHeldReports(device);
        return;
    }
    handOver(device, report64);
}

void VirtualHidController::deliverHeldReports(VirtualDevice *device) {
    while (!isCheckInDeferred(device)) {
        const auto next = std::find_if(m_heldReports.begin(), m_heldReports.end(),
                                       [device](const auto &held) { return held.first == device; });
        if (next == m_heldReports.end())
            return;
        const QByteArray report = next->second;
        m_heldReports.erase(next);
        if (!m_events || !isCheckedOut(device)) {
            dropHeldReports(device);
            return;
        }
        handOver(device, report);
    }
}

bool VirtualHidController::hasHeldReports(const VirtualDevice *device) const {
    return std::any_of(m_heldReports.begin(), m_heldReports.end(),
                       [device](const auto &held) { return held.first == device; });
}

void VirtualHidController::dropHeldReports(const VirtualDevice *device) {
    // Reports of a device deleted meanwhile go too.
    m_heldReports.removeIf(
        [device](const auto &held) { return held.first == device || held.first.isNull(); });
}

void VirtualHidController::handOver(VirtualDevice *device, const QByteArray &report64) {
    m_events->JvHidCtrlDeviceData(device, 0,
                                  reinterpret_cast<const uint8_t *>(report64.constData()),
                                  uint16_t(report64.size()));
}

bool VirtualHidController::isCheckInDeferred(const VirtualDevice *device) const {
    return std::any_of(m_deferredCheckIns.begin(), m_deferredCheckIns.end(),
                       [device](const QPointer<VirtualDevice> &held) { return held == device; });
}

// As on the hidapi controller: a device checked in and out again within one change keeps
// its check-out, and the reports it sends meanwhile reach the program in order.
void VirtualHidController::raiseDeviceChange(HidControllerEvents *events) {
    m_inDeviceChange = true;
    // Also when a handler throws: check-ins that still stand take effect.
    const auto finish = qScopeGuard([this] {
        m_inDeviceChange = false;
        for (const QPointer<VirtualDevice> &device : std::as_const(m_deferredCheckIns)) {
            if (!device)
                continue;
            qCDebug(lcSimHid) << "checked in" << device->name();
            dropHeldReports(device);
            m_checkedOut.removeAll(device);
        }
        m_deferredCheckIns.clear();
    });
    events->JvHidCtrlDeviceChange();
}

void VirtualHidController::post(const std::function<void(HidControllerEvents *)> &event) {
    QMetaObject::invokeMethod(
        this,
        [this, event] {
            if (m_events)
                event(m_events);
        },
        Qt::QueuedConnection);
}
