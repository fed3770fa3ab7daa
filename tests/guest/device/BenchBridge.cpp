#include "BenchBridge.h"

#include "sim/VirtualDevice.h"
#include "sim/VirtualHidController.h"

BenchBridge::BenchBridge(VirtualHidController &bus, QObject *parent)
    : QObject(parent), m_bus(bus) {}

void BenchBridge::JvHidCtrlDeviceChange() { m_bus.Enumerate(); }

bool BenchBridge::JvHidCtrlEnumerate(HidDevice *HidDev, int Idx) {
    // Already held devices refuse; the rest are taken so that their reports flow.
    HidDevice *held = HidDev;
    m_bus.CheckOutByIndex(held, Idx);
    return true;
}

void BenchBridge::JvHidCtrlDeviceDataError(HidDevice *HidDev, int Error) {
    Q_UNUSED(HidDev);
    Q_UNUSED(Error);
}

VirtualDevice *BenchBridge::virtualOf(HidDevice *device) {
    return dynamic_cast<VirtualDevice *>(device);
}
