/*
 * Logs what the HID controller reports, so that a test can ask afterwards what happened, how often
 * and in which order. The callbacks append to events or reports and note whether they ran off the
 * main thread. Meanwhile the board kinds and the bootloader are checked out as they are enumerated
 * and kept in m_held by vendor and product ID, where held() finds them.
 */
#include "GuestBench.h"

#include <QCoreApplication>
#include <algorithm>

namespace {
DeviceKey keyOf(const HidDevice *device) {
    const HidAttributes attributes = device->Attributes();
    return DeviceKey{attributes.VendorID, attributes.ProductID};
}

bool ofInterest(DeviceKey key) {
    return key == BoardKey || key == LockedBoardKey || key == BootloaderKey;
}
} // namespace

// The flag is only ever raised here, so a single callback on a wrong thread stays visible to the
// end.
void GuestEvents::noteThread() {
    if (QThread::currentThread() != QCoreApplication::instance()->thread())
        offMainThread = true;
}

void GuestEvents::JvHidCtrlArrival(HidDevice *HidDev) {
    noteThread();
    events.push_back({DeviceEvent::Arrival, keyOf(HidDev), HidDev->path()});
}

void GuestEvents::JvHidCtrlDeviceUnplug(HidDevice *HidDev) {
    noteThread();
    const DeviceKey key = keyOf(HidDev);
    events.push_back({DeviceEvent::Unplug, key, HidDev->path()});
    // The entry goes only if it is this very device: another one with the same IDs may be held by
    // now. The count comes first because operator[] would insert an empty entry.
    if (m_held.count(key) && m_held[key] == HidDev)
        m_held.erase(key);
}

void GuestEvents::JvHidCtrlDeviceChange() {
    noteThread();
    events.push_back({DeviceEvent::Change, {}, {}});
    // Everything is handed back before the bus is listed anew. The map is cleared before
    // Enumerate(), so that devices checked out from then on are not wiped from it.
    for (auto &[key, device] : m_held)
        m_controller.CheckIn(device);
    m_held.clear();
    m_controller.Enumerate();
}

bool GuestEvents::JvHidCtrlEnumerate(HidDevice *HidDev, int Idx) {
    noteThread();
    const DeviceKey key = keyOf(HidDev);
    if (!ofInterest(key))
        return true;
    HidDevice *device = HidDev;
    if (m_controller.CheckOutByIndex(device, Idx))
        m_held[key] = device;
    return true;
}

void GuestEvents::JvHidCtrlDeviceData(HidDevice *HidDev, uint8_t ReportID, const uint8_t *Data,
                                      uint16_t Size) {
    noteThread();
    reports[keyOf(HidDev)].push_back(
        {ReportID, QByteArray(reinterpret_cast<const char *>(Data), Size)});
}

void GuestEvents::JvHidCtrlDeviceDataError(HidDevice *HidDev, int Error) {
    noteThread();
    events.push_back({DeviceEvent::DataError, keyOf(HidDev), QString::number(Error)});
}

void GuestEvents::hidOpenFailed(HidDevice *HidDev, const QString &message) {
    noteThread();
    events.push_back({DeviceEvent::OpenFailed, keyOf(HidDev), message});
}

HidDevice *GuestEvents::held(DeviceKey key) const {
    const auto it = m_held.find(key);
    return it == m_held.end() ? nullptr : it->second;
}

// A default key stands for any device, so count(kind, {}) adds up the events of that kind across
// all of them.
int GuestEvents::count(DeviceEvent::Kind kind, DeviceKey key) const {
    return static_cast<int>(std::count_if(events.begin(), events.end(), [&](const DeviceEvent &e) {
        return e.kind == kind && (key == DeviceKey{} || e.device == key);
    }));
}

// Other events may lie between the expected ones: arrival, change, unplug satisfies an order of
// arrival, unplug. Each event matches at most one step, so a step listed twice must happen twice,
// and an empty order is met at once.
bool GuestEvents::happenedInOrder(
    const std::vector<std::pair<DeviceEvent::Kind, DeviceKey>> &order) const {
    size_t next = 0;
    for (const DeviceEvent &event : events) {
        if (next < order.size() && event.kind == order[next].first &&
            event.device == order[next].second)
            ++next;
    }
    return next == order.size();
}
