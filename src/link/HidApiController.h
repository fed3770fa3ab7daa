#pragma once

#include "HidController.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <memory>
#include <vector>

class HidApiDevice;
class UdevMonitor;

// The HID controller on real hardware: hidapi's hidraw backend for the devices, a udev
// monitor for hot-plug. Every event reaches the program on the main thread; input reports
// are read on one thread per checked-out device and handed over with queued calls.
class HidApiController : public HidController {
    Q_OBJECT
  public:
    explicit HidApiController(QObject *parent = nullptr);
    ~HidApiController() override;

    // Starts watching for hot-plug, then (through the event loop) reports every present
    // device as an arrival, followed by one device change.
    void start() override;
    void Enumerate() override;
    // Opens the device and starts its reader. False when Idx is out of range, the device is
    // already checked out or cannot be opened (hidOpenFailed tells the user about a missing
    // permission).
    bool CheckOutByIndex(HidDevice *&HidDev, int Idx) override;
    // Inside a device change, the check-in waits for the change's end: a device checked out
    // again meanwhile stays open and loses none of its reports.
    void CheckIn(HidDevice *&HidDev) override;

  private:
    // Marks a stretch in which handlers run and the device list must stay as it is; a
    // change seen meanwhile is scanned once the stretch is over.
    class DispatchScope;

    void rescan();
    void raiseScanEvents(std::vector<std::unique_ptr<HidApiDevice>> &gone, size_t firstArrived);
    void raiseDeviceChange();
    void deliverReport(quint64 token, const QByteArray &report);
    void deliverHeldReports(quint64 token);
    bool hasHeldReports(quint64 token) const;
    void dropHeldReports(quint64 token);
    void checkInNow(HidApiDevice *device);
    void handOver(HidApiDevice *device, const QByteArray &report);
    void deliverReadError(quint64 token, int error);
    void reportOpenFailure(HidApiDevice *device, int openErrno);
    HidApiDevice *deviceByToken(quint64 token) const;
    HidApiDevice *ownDevice(const HidDevice *device) const;

    std::unique_ptr<UdevMonitor> m_monitor;
    std::vector<std::unique_ptr<HidApiDevice>> m_devices;
    bool m_started = false;
    bool m_scanned = false;
    int m_dispatchDepth = 0;
    bool m_rescanPending = false;
    quint64 m_nextToken = 1;
    bool m_inDeviceChange = false;
    // Check-outs (by token) whose check-in waits for the end of the device change.
    QSet<quint64> m_deferredCheckIns;
    // Reports that came while their check-out's check-in was deferred, in arrival order.
    QList<std::pair<quint64, QByteArray>> m_heldReports;
};
