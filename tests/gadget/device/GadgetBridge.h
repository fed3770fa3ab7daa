#pragma once

#include "BenchBridge.h"
#include "UsbGadget.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSocketNotifier>
#include <memory>

class VirtualDevice;
class VirtualHidController;

// Carries the devices of one port's virtual bench to the kernel as a genuine USB device:
// whichever device is on the bench's bus (the board, or its bootloader after cmdFWUpdate)
// is the USB gadget on this port's controller, with the same IDs, so the host enumerates a
// board and then its bootloader on one USB port. The host's output reports arrive on the
// gadget's node as 64 bytes without the report ID; the device's input reports go out the
// same way, one at a time, as the host's interrupt polls take them.
class GadgetBridge : public BenchBridge {
  public:
    GadgetBridge(VirtualHidController &bus, const QString &gadgetName, const QString &udc,
                 QObject *parent = nullptr);
    ~GadgetBridge() override;

    // The serial string the board gives the host (its bootloader gives none).
    void setSerial(const QString &serial) { m_serial = serial; }

    void JvHidCtrlArrival(HidDevice *HidDev) override;
    void JvHidCtrlDeviceUnplug(HidDevice *HidDev) override;
    void JvHidCtrlDeviceData(HidDevice *HidDev, uint8_t ReportID, const uint8_t *Data,
                             uint16_t Size) override;

  private:
    void readHost();
    void writeHost();
    void withdraw();

    UsbGadget m_gadget;
    QString m_serial;
    VirtualDevice *m_device = nullptr;
    std::unique_ptr<QSocketNotifier> m_readable;
    std::unique_ptr<QSocketNotifier> m_writable;
    // Input reports the host has not polled yet.
    QList<QByteArray> m_toHost;
};
