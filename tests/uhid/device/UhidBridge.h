#pragma once

#include "BenchBridge.h"
#include "UhidDevice.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <map>
#include <memory>

class VirtualDevice;
class VirtualHidController;

// Carries the devices of the virtual bench to the kernel: every device on the bench's bus is
// a uhid device with the same IDs while it is there, so the devices that the program meets
// in-process are the ones it meets through hidraw. The bridge holds each device as the
// program would and moves the reports: the host's output reports to the device, the
// device's input reports (64 bytes, no report ID) to the host.
class UhidBridge : public BenchBridge {
    Q_OBJECT
  public:
    enum class ReportIdHandling {
        // The host's leading report ID 0 is stripped, as a device without report IDs sees it.
        Strip,
        // Deliberately wrong, to show that the tests notice: the ID byte is taken as data.
        KeepAsData,
    };
    // Sees a host report (64 bytes) before the device does; true keeps it from the device.
    using OutputFilter = std::function<bool(VirtualDevice *device, const QByteArray &report64)>;

    UhidBridge(VirtualHidController &bus, ReportIdHandling handling, QObject *parent = nullptr);
    ~UhidBridge() override;

    // HID_UNIQ of the device's node, by which a script finds it ("lumarek-" and the name
    // when unset).
    void setUniq(const VirtualDevice *device, const QString &uniq);
    // The phys of every device the bridge presents from now on: the USB port they share.
    void setPhys(const QString &phys) { m_phys = phys; }
    void setOutputFilter(OutputFilter filter) { m_filter = std::move(filter); }

    void JvHidCtrlArrival(HidDevice *HidDev) override;
    void JvHidCtrlDeviceUnplug(HidDevice *HidDev) override;
    void JvHidCtrlDeviceData(HidDevice *HidDev, uint8_t ReportID, const uint8_t *Data,
                             uint16_t Size) override;

  private:
    struct Node {
        std::unique_ptr<UhidDevice> uhid;
        std::unique_ptr<QSocketNotifier> notifier;
    };

    void readHost(VirtualDevice *device);
    void passToDevice(VirtualDevice *device, const std::vector<uint8_t> &output);

    ReportIdHandling m_handling;
    OutputFilter m_filter;
    QHash<const VirtualDevice *, QString> m_uniq;
    QString m_phys;
    std::map<VirtualDevice *, Node> m_nodes;
};
