/*
 * Keeps the list of HID devices in step with the system and passes their arrivals, removals and
 * reports to one event handler. Monitor signals lead to rescan(), which compares a fresh scan with
 * the list and raises the events. Reader callbacks queue their data to this object's thread,
 * tagged with a checkout token, and deliverReport() looks the device up again by that token. A
 * check-in made during a device-change event is deferred, and its reports are held until the
 * device is checked out again or the event ends.
 */
#include "HidApiController.h"

#include "HidApiDevice.h"
#include "HidApiScan.h"
#include "HidLog.h"
#include "HidPermission.h"
#include "HidReportDescriptor.h"
#include "UdevMonitor.h"

#include <QMetaObject>
#include <QScopeGuard>
#include <algorithm>
#include <cstring>
#include <hidapi/hidapi.h>

// While one of these exists, m_devices must not change, because handlers run in the middle of a
// loop over it. rescan() sees the depth and only leaves a note. The depth is a count because a
// handler can start another dispatch, for example by calling Enumerate().
class HidApiController::DispatchScope {
  public:
    explicit DispatchScope(HidApiController *controller) : m_controller(controller) {
        ++m_controller->m_dispatchDepth;
    }
    ~DispatchScope() {
        if (--m_controller->m_dispatchDepth == 0 && m_controller->m_rescanPending) {
            m_controller->m_rescanPending = false;
            // Only the outermost scope starts the postponed rescan, and through the event loop, so
            // that the dispatching functions have returned before the list changes.
            QMetaObject::invokeMethod(
                m_controller, [c = m_controller] { c->rescan(); }, Qt::QueuedConnection);
        }
    }
    DispatchScope(const DispatchScope &) = delete;
    DispatchScope &operator=(const DispatchScope &) = delete;

  private:
    HidApiController *m_controller;
};

HidApiController::HidApiController(QObject *parent)
    : HidController(parent), m_monitor(std::make_unique<UdevMonitor>()) {}

HidApiController::~HidApiController() {
    // Readers are joined here, before queued reports addressed to this object are discarded.
    m_devices.clear();
}

void HidApiController::start() {
    if (m_started)
        return;
    m_started = true;
    if (hid_init() != 0)
        qCWarning(lcHid) << "hidapi could not be initialised";
    // When the monitor does not start, no change signal is connected, but the first scan below
    // still takes place.
    if (m_monitor->start())
        connect(m_monitor.get(), &UdevMonitor::hidrawChanged, this, &HidApiController::rescan);
    // Queued, so no event is raised before start() has returned.
    QMetaObject::invokeMethod(this, &HidApiController::rescan, Qt::QueuedConnection);
}

void HidApiController::rescan() {
    if (m_dispatchDepth > 0) {
        m_rescanPending = true;
        return;
    }
    const std::vector<HidScanEntry> scan =
        scanHidDevices([this](const QString &path) { return m_monitor->isInitialized(path); });
    std::vector<HidScanEntry> previous;
    for (const auto &device : m_devices)
        previous.push_back(device->entry());
    const HidScanDiff diff = diffHidScans(previous, scan);
    // The first scan raises a device change even when it finds nothing; later scans without a
    // difference stay silent.
    const bool firstScan = !m_scanned;
    m_scanned = true;
    if (diff.empty() && !firstScan)
        return;

    // The removed objects move here, out of the list but still alive, so the unplug handler gets a
    // valid pointer. A CheckIn() from that handler no longer finds the device and merely clears
    // the caller's pointer.
    std::vector<std::unique_ptr<HidApiDevice>> gone;
    for (const HidScanEntry &entry : diff.unplugged) {
        const auto it = std::find_if(m_devices.begin(), m_devices.end(),
                                     [&](const auto &device) { return device->entry() == entry; });
        dropHeldReports((*it)->checkoutToken());
        gone.push_back(std::move(*it));
        m_devices.erase(it);
    }
    // New devices are appended, so everything from this index on has just arrived.
    const size_t firstArrived = m_devices.size();
    for (const HidScanEntry &entry : diff.arrived) {
        // The report descriptor tells whether reports begin with an ID byte; handOver() depends on
        // this.
        const bool reportIds = usesReportIds(readHidrawReportDescriptor(entry.path));
        m_devices.push_back(std::make_unique<HidApiDevice>(entry, reportIds));
    }
    raiseScanEvents(gone, firstArrived);
}

// Raises the unplug events first, then the arrivals, and one device change at the end, when the
// list is already up to date.
void HidApiController::raiseScanEvents(std::vector<std::unique_ptr<HidApiDevice>> &gone,
                                       size_t firstArrived) {
    DispatchScope scope(this);
    for (auto &device : gone) {
        qCInfo(lcHid).noquote() << "unplugged" << device->path();
        if (m_events)
            m_events->JvHidCtrlDeviceUnplug(device.get());
        // Only now, after its unplug event, is the object released.
        device.reset();
    }
    // Arrival handlers may run the event loop, but the list stays fixed inside this scope.
    for (size_t i = firstArrived; i < m_devices.size(); ++i) {
        HidApiDevice *device = m_devices[i].get();
        qCInfo(lcHid).noquote() << "arrived" << device->path()
                                << QStringLiteral("%1:%2")
                                       .arg(device->entry().vendorId, 4, 16, QLatin1Char('0'))
                                       .arg(device->entry().productId, 4, 16, QLatin1Char('0'));
        if (m_events)
            m_events->JvHidCtrlArrival(device);
    }
    raiseDeviceChange();
}

// The program checks in what it holds and checks out what is present on every change; a
// device that is still there keeps its node and reader open through that, so a report on
// its way is neither dropped nor missed while the node would be closed.
void HidApiController::raiseDeviceChange() {
    if (!m_events)
        return;
    // From here on CheckIn() only notes the token instead of closing the device.
    m_inDeviceChange = true;
    // Also when a handler throws: check-ins that still stand take effect.
    const auto finish = qScopeGuard([this] {
        m_inDeviceChange = false;
        for (const auto &device : m_devices) {
            // A token that CheckOutByIndex() took out of the set during the event is skipped, so
            // that device stays open.
            if (device->isOpen() && m_deferredCheckIns.contains(device->checkoutToken()))
                checkInNow(device.get());
        }
        m_deferredCheckIns.clear();
    });
    m_events->JvHidCtrlDeviceChange();
}

// The scope keeps the indices valid while handlers run, so a handler can pass its index straight
// to CheckOutByIndex(). A handler that returns false ends the loop.
void HidApiController::Enumerate() {
    if (!m_events)
        return;
    DispatchScope scope(this);
    for (size_t idx = 0; idx < m_devices.size(); ++idx) {
        if (!m_events->JvHidCtrlEnumerate(m_devices[idx].get(), static_cast<int>(idx)))
            break;
    }
}

bool HidApiController::CheckOutByIndex(HidDevice *&HidDev, int Idx) {
    // Set first, so each failing path leaves the caller with a null pointer.
    HidDev = nullptr;
    if (Idx < 0 || static_cast<size_t>(Idx) >= m_devices.size())
        return false;
    HidApiDevice *device = m_devices[static_cast<size_t>(Idx)].get();
    // remove() is true only if a check-in was waiting, and it cancels that check-in. The node, the
    // reader and the token stay the same, so reports already queued still find the device.
    if (device->isOpen() && m_deferredCheckIns.remove(device->checkoutToken())) {
        qCDebug(lcHid).noquote() << device->path() << "stays checked out across the device change";
        // Queued, so the caller has its device pointer before the held reports arrive.
        if (hasHeldReports(device->checkoutToken()))
            QMetaObject::invokeMethod(
                this, [this, token = device->checkoutToken()] { deliverHeldReports(token); },
                Qt::QueuedConnection);
        HidDev = device;
        return true;
    }
    if (device->isOpen()) {
        qCDebug(lcHid).noquote() << device->path() << "is already checked out";
        return false;
    }
    int openErrno = 0;
    if (!device->open(openErrno)) {
        reportOpenFailure(device, openErrno);
        return false;
    }
    // Each opening gets a new token. If a device is checked in under token 5 and opened again
    // under 6, a report still queued with 5 matches nothing and is dropped.
    const quint64 token = m_nextToken++;
    device->setCheckoutToken(token);
    device->startReading(
        [this, token](const uint8_t *data, int size) {
            // The bytes are copied because the delivery runs after this callback has returned.
            const QByteArray report(reinterpret_cast<const char *>(data), size);
            QMetaObject::invokeMethod(
                this, [this, token, report] { deliverReport(token, report); },
                Qt::QueuedConnection);
        },
        [this, token](int error) {
            QMetaObject::invokeMethod(
                this, [this, token, error] { deliverReadError(token, error); },
                Qt::QueuedConnection);
        });
    qCInfo(lcHid).noquote() << "checked out" << device->path();
    HidDev = device;
    return true;
}

void HidApiController::CheckIn(HidDevice *&HidDev) {
    // Never dereferenced unless it is one of ours: the caller may hold a stale pointer.
    if (HidApiDevice *device = ownDevice(HidDev); device && device->isOpen()) {
        // The caller loses its pointer now, but the device stays open until raiseDeviceChange()
        // finishes.
        if (m_inDeviceChange) {
            m_deferredCheckIns.insert(device->checkoutToken());
            qCDebug(lcHid).noquote()
                << "check-in of" << device->path() << "waits for the end of the device change";
        } else {
            checkInNow(device);
        }
    }
    HidDev = nullptr;
}

// Covers the reports held here; those still in the event queue are dropped later, when
// deviceByToken() finds the device closed.
void HidApiController::checkInNow(HidApiDevice *device) {
    dropHeldReports(device->checkoutToken());
    device->close();
    qCInfo(lcHid).noquote() << "checked in" << device->path();
}

// A failure with another cause is logged as a warning each time. Missing permission is warned
// about and passed to the handler once per device object, then only logged at debug level, as each
// enumeration may try the device again.
void HidApiController::reportOpenFailure(HidApiDevice *device, int openErrno) {
    if (!lacksHidPermission(device->path(), openErrno)) {
        qCWarning(lcHid).noquote() << "cannot open" << device->path() << "-"
                                   << QString::fromLocal8Bit(std::strerror(openErrno));
        return;
    }
    const QString message =
        hidPermissionMessage(device->path(), device->entry().vendorId, device->entry().productId);
    if (device->openFailureReported()) {
        qCDebug(lcHid).noquote() << message;
        return;
    }
    qCWarning(lcHid).noquote() << message;
    // The mark belongs to the device object, so a device that is unplugged and plugged in again is
    // reported anew.
    device->setOpenFailureReported();
    // Told through the event loop: the caller is usually inside its own enumerate handler.
    QMetaObject::invokeMethod(
        this,
        [this, device, message] {
            if (HidApiDevice *present = ownDevice(device); present && m_events)
                m_events->hidOpenFailed(present, message);
        },
        Qt::QueuedConnection);
}

void HidApiController::deliverReport(quint64 token, const QByteArray &report) {
    HidApiDevice *device = deviceByToken(token);
    // Reports of a device checked in (or gone) since they were read are dropped.
    if (!device || !m_events || report.isEmpty())
        return;
    // Held while the check-in is deferred, and behind what was held until that is out.
    if (m_deferredCheckIns.contains(token) || hasHeldReports(token)) {
        // Appending before delivering keeps the order: with A and B held, C goes out third. While
        // the check-in is still deferred, the call below returns at once and C just waits.
        m_heldReports.append({token, report});
        deliverHeldReports(token);
        return;
    }
    handOver(device, report);
}

void HidApiController::deliverHeldReports(quint64 token) {
    // Tested again before each report, because the handler may check the device in during a nested
    // device change.
    while (!m_deferredCheckIns.contains(token)) {
        const auto next = std::find_if(m_heldReports.begin(), m_heldReports.end(),
                                       [token](const auto &held) { return held.first == token; });
        if (next == m_heldReports.end())
            return;
        // Copied and erased before the handler runs, so a nested call cannot deliver the same
        // report twice and no iterator is used after the list may have changed.
        const QByteArray report = next->second;
        m_heldReports.erase(next);
        // Looked up for each report, since the handler of the previous one may have closed the
        // device.
        HidApiDevice *device = deviceByToken(token);
        if (!device || !m_events) {
            dropHeldReports(token);
            return;
        }
        handOver(device, report);
    }
}

bool HidApiController::hasHeldReports(quint64 token) const {
    return std::any_of(m_heldReports.begin(), m_heldReports.end(),
                       [token](const auto &held) { return held.first == token; });
}

void HidApiController::dropHeldReports(quint64 token) {
    m_heldReports.removeIf([token](const auto &held) { return held.first == token; });
}

// Needs a non-empty report, which deliverReport() ensures. With report IDs, the 9 bytes 01 plus 8
// of data are passed on as ID 1 and size 8; without them, all 9 bytes are data and the ID is 0.
void HidApiController::handOver(HidApiDevice *device, const QByteArray &report) {
    const auto *bytes = reinterpret_cast<const uint8_t *>(report.constData());
    if (device->reportIds())
        m_events->JvHidCtrlDeviceData(device, bytes[0], bytes + 1,
                                      static_cast<uint16_t>(report.size() - 1));
    else
        m_events->JvHidCtrlDeviceData(device, 0, bytes, static_cast<uint16_t>(report.size()));
}

void HidApiController::deliverReadError(quint64 token, int error) {
    HidApiDevice *device = deviceByToken(token);
    // An error from a checkout that has since ended is ignored. Otherwise the device stays open
    // here, and the handler decides what follows.
    if (!device)
        return;
    qCWarning(lcHid).noquote() << "reading" << device->path()
                               << "failed:" << QString::fromLocal8Bit(std::strerror(error));
    if (m_events)
        m_events->JvHidCtrlDeviceDataError(device, error);
}

// Both tests matter: a closed device does not match, even if it still carries the token of its
// last checkout.
HidApiDevice *HidApiController::deviceByToken(quint64 token) const {
    for (const auto &device : m_devices) {
        if (device->checkoutToken() == token && device->isOpen())
            return device.get();
    }
    return nullptr;
}

// Compares addresses only, so a pointer to a device already released can be passed in.
HidApiDevice *HidApiController::ownDevice(const HidDevice *device) const {
    for (const auto &own : m_devices) {
        if (own.get() == device)
            return own.get();
    }
    return nullptr;
}
