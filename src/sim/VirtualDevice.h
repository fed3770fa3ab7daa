#pragma once

#include "link/HidDevice.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <utility>

class VirtualHidController;

// A USB HID device of the virtual bench: 64-byte reports each way, with the timing of a
// full-speed interrupt endpoint and a few faults on demand. The bench owns the object; a
// VirtualHidController puts it on the bus and takes it off again.
class VirtualDevice : public QObject, public HidDevice {
    Q_OBJECT
  public:
    static constexpr int ReportSize = 64;

    VirtualDevice(uint16_t vendor, uint16_t product, const QString &name,
                  QObject *parent = nullptr);
    ~VirtualDevice() override;

    HidAttributes Attributes() const override;
    int OutputReportByteLength() const override { return ReportSize + 1; }
    // Takes one whole report (ID 0 and 64 bytes) and returns once it has gone over the wire:
    // like a hidraw write to a full-speed interrupt endpoint, each write blocks its thread for
    // the report time. The device reads the report later, through the event loop, never
    // inside this call. False when the device is not on the bus or the length is not that of
    // a report.
    bool WriteFile(const uint8_t *data, int toWrite) override;
    // A report that a host elsewhere (a kernel's uhid or USB gadget device) has already
    // written: taken at once, and read by the device at its report pace.
    bool deliverOutputReport(const uint8_t *data, int toWrite);
    QString path() const override;
    // The virtual bench's stand-in for the USB port; a board and its bootloader share it.
    QString physicalPort() const override { return m_physicalPort; }
    void setPhysicalPort(const QString &port) { m_physicalPort = port; }

    QString name() const { return m_name; }
    bool isOnBus() const { return m_onBus; }

    // Every report written while on the bus, as written (65 bytes with the ID byte).
    const QList<QByteArray> &writtenReports() const { return m_writtenReports; }
    void clearWrittenReports() { m_writtenReports.clear(); }

    // Program milliseconds per report each way (0: one per turn of the event loop).
    int reportIntervalMs() const { return m_reportIntervalMs; }
    void setReportIntervalMs(int ms);
    // Neither reads nor answers from now until ms program milliseconds have passed; the
    // reports of both ways wait in order meanwhile.
    void busyFor(int ms);
    bool isBusy() const;
    // Input reports queued and not yet sent.
    int pendingInputReports() const { return int(m_outputQueue.size()); }

    // Faults on demand.
    // A silent device reads what it is sent and never answers.
    void setSilent(bool silent) { m_silent = silent; }
    bool isSilent() const { return m_silent; }
    // Leaves the bus once count more reports (written and sent) have passed; 0 switches it
    // off.
    void setUnplugAfterReports(int count) { m_unplugAfter = count; }
    // Queues byteCount pseudo-random bytes in 64-byte reports (the last one zero padded)
    // behind the reports already waiting, even while silent. The same seed gives the same
    // bytes.
    void floodGarbage(int byteCount, quint32 seed = 1);
    // The node refuses this user: every check-out fails with the permission message.
    void setOpenRefused(bool refused) { m_openRefused = refused; }
    bool isOpenRefused() const { return m_openRefused; }

  signals:
    void reportWritten(const QByteArray &report);
    // One input report (64 bytes) leaves the device; the controller passes it on.
    void inputReport(const QByteArray &report64);
    // The device wants to leave the bus (the unplug fault, or its own reason).
    void unplugRequested();

  protected:
    // One output report from the host, without the ID byte.
    virtual void handleOutputReport(const QByteArray &report64) = 0;
    // The device has just been put on the bus / taken off it.
    virtual void pluggedIn() {}
    virtual void unplugged() {}

    // Queues one input report; shorter data is zero padded, longer data cut at 64 bytes.
    // Nothing is sent while silent or off the bus.
    void sendInputReport(const QByteArray &report64);

  private:
    friend class VirtualHidController;
    // Called by the controller only.
    void setOnBus(bool onBus);

    bool acceptOutputReport(const uint8_t *data, int toWrite);
    void waitForReportTime();
    void queueReport(const QByteArray &report64);
    int nextSlotMs() const;
    int readSlotMs() const;
    void scheduleRead();
    void readNext();
    void schedulePump();
    void sendNext();
    void countReport();

    uint16_t m_vendor;
    uint16_t m_product;
    QString m_name;
    QString m_physicalPort;
    bool m_onBus = false;
    // Bumped at each bus change so that work queued before it is dropped.
    quint64 m_busEpoch = 0;
    QList<QByteArray> m_writtenReports;
    // Reports from the host not yet read (each with whether its report time is still to
    // pass before the read), and input reports not yet sent.
    QList<std::pair<QByteArray, bool>> m_inputQueue;
    QList<QByteArray> m_outputQueue;
    QTimer m_reader;
    QTimer m_pump;
    int m_reportIntervalMs = 1;
    QDeadlineTimer m_busyUntil;
    // When the report on the wire has gone and the endpoint takes the next.
    std::chrono::steady_clock::time_point m_endpointFree;
    bool m_silent = false;
    int m_unplugAfter = 0;
    bool m_openRefused = false;
};
