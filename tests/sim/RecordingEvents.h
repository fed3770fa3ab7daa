#pragma once

#include "QtPrinters.h"

#include "link/EventWait.h"
#include "link/HidController.h"
#include "sim/VirtualDevice.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

// Stands in for the main window: records every controller event by device name and, like
// the program, takes hold of every present device when the device set changes.
class RecordingEvents : public HidControllerEvents {
  public:
    explicit RecordingEvents(HidController &controller) : m_controller(controller) {
        controller.setEvents(this);
    }
    ~RecordingEvents() override { m_controller.setEvents(nullptr); }

    void JvHidCtrlArrival(HidDevice *HidDev) override { log << "arrival " + name(HidDev); }
    void JvHidCtrlDeviceUnplug(HidDevice *HidDev) override {
        log << "unplug " + name(HidDev);
        held.removeAll(HidDev);
    }
    void JvHidCtrlDeviceChange() override {
        log << QStringLiteral("change");
        if (!checkOutOnChange)
            return;
        for (HidDevice *device : std::as_const(held)) {
            HidDevice *released = device;
            m_controller.CheckIn(released);
        }
        held.clear();
        if (whileCheckedIn)
            whileCheckedIn();
        m_controller.Enumerate();
    }
    bool JvHidCtrlEnumerate(HidDevice *HidDev, int Idx) override {
        enumerated << name(HidDev);
        HidDevice *device = nullptr;
        if (checkOutOnChange && m_controller.CheckOutByIndex(device, Idx))
            held << device;
        return Idx + 1 < enumerateLimit;
    }
    void JvHidCtrlDeviceData(HidDevice *HidDev, uint8_t ReportID, const uint8_t *Data,
                             uint16_t Size) override {
        reportIds << ReportID;
        const QByteArray report(reinterpret_cast<const char *>(Data), Size);
        reports << report;
        stream += report;
        log << "data " + name(HidDev);
        if (insideWrite)
            dataInsideWrite = true;
    }
    void JvHidCtrlDeviceDataError(HidDevice *, int) override {}

    // Bounds are program milliseconds, generous because the machine may be loaded; the
    // waits end as soon as their condition holds.
    // Writes one 64-byte report to a device, noting any report handed over meanwhile.
    bool write(HidDevice *device, const QByteArray &report64) {
        QByteArray report(65, '\0');
        report.replace(1, qMin<qsizetype>(64, report64.size()), report64.left(64));
        insideWrite = true;
        const bool written =
            device->WriteFile(reinterpret_cast<const uint8_t *>(report.constData()), 65);
        insideWrite = false;
        return written;
    }

    bool waitForReports(int count, int boundMs = 20000) {
        return waitForEvents([&] { return reports.size() >= count; }, boundMs);
    }
    bool waitForLog(const QString &entry, int boundMs = 20000) {
        return waitForEvents([&] { return log.contains(entry); }, boundMs);
    }

    static QString name(HidDevice *device) {
        auto *virtualDevice = dynamic_cast<VirtualDevice *>(device);
        return virtualDevice ? virtualDevice->name() : QStringLiteral("?");
    }

    QStringList log;
    QStringList enumerated;
    QList<HidDevice *> held;
    QList<QByteArray> reports;
    QList<uint8_t> reportIds;
    QByteArray stream;
    bool checkOutOnChange = true;
    // Runs inside a device change between the check-ins and the enumeration, as a handler
    // that lets events run there would.
    std::function<void()> whileCheckedIn;
    int enumerateLimit = 1000;
    bool insideWrite = false;
    bool dataInsideWrite = false;

  private:
    HidController &m_controller;
};
