#pragma once

#include "link/HidController.h"

#include <QObject>

class VirtualDevice;
class VirtualHidController;

// What every bridge from a virtual bench to the kernel does alike: it holds each device on
// the bench's bus as the program would, so that the device's reports flow, and follows the
// bus's changes. How a device is shown to the kernel is the derived bridge's.
class BenchBridge : public QObject, public HidControllerEvents {
  public:
    void JvHidCtrlDeviceChange() override;
    bool JvHidCtrlEnumerate(HidDevice *HidDev, int Idx) override;
    void JvHidCtrlDeviceDataError(HidDevice *HidDev, int Error) override;

  protected:
    explicit BenchBridge(VirtualHidController &bus, QObject *parent = nullptr);

    static VirtualDevice *virtualOf(HidDevice *device);

    VirtualHidController &m_bus;
};
