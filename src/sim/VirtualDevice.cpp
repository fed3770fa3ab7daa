#include "VirtualDevice.h"

#include "link/TimeBase.h"

#include <QLoggingCategory>
#include <QRandomGenerator>
#include <algorithm>
#include <thread>

Q_LOGGING_CATEGORY(lcSimDevice, "lumarek.sim.device", QtInfoMsg)

VirtualDevice::VirtualDevice(uint16_t vendor, uint16_t product, const QString &name,
                             QObject *parent)
    : QObject(parent), m_vendor(vendor), m_product(product), m_name(name) {
    // Single-shot, because the delay is worked out anew for each report and the timers must rest
    // while their queues are empty.
    m_pump.setSingleShot(true);
    connect(&m_pump, &QTimer::timeout, this, &VirtualDevice::sendNext);
    m_reader.setSingleShot(true);
    connect(&m_reader, &QTimer::timeout, this, &VirtualDevice::readNext);
}

VirtualDevice::~VirtualDevice() = default;

HidAttributes VirtualDevice::Attributes() const {
    HidAttributes attributes;
    attributes.VendorID = m_vendor;
    attributes.ProductID = m_product;
    return attributes;
}

QString VirtualDevice::path() const {
    // Devices of a rack share their names; the port tells them apart.
    if (m_physicalPort.isEmpty())
        return QStringLiteral("virtual:") + m_name;
    return QStringLiteral("virtual:%1@%2").arg(m_name, m_physicalPort);
}

bool VirtualDevice::WriteFile(const uint8_t *data, int toWrite) {
    if (!acceptOutputReport(data, toWrite))
        return false;
    // Nothing but the time passes meanwhile: a real write runs no event loop either.
    waitForReportTime();
    m_inputQueue.append({QByteArray(reinterpret_cast<const char *>(data + 1), ReportSize), false});
    scheduleRead();
    countReport();
    return true;
}

bool VirtualDevice::deliverOutputReport(const uint8_t *data, int toWrite) {
    if (!acceptOutputReport(data, toWrite))
        return false;
    m_inputQueue.append({QByteArray(reinterpret_cast<const char *>(data + 1), ReportSize), true});
    scheduleRead();
    countReport();
    return true;
}

bool VirtualDevice::acceptOutputReport(const uint8_t *data, int toWrite) {
    if (!m_onBus) {
        qCDebug(lcSimDevice) << m_name << "write while off the bus";
        return false;
    }
    if (data == nullptr || toWrite != OutputReportByteLength()) {
        qCWarning(lcSimDevice) << m_name << "write of" << toWrite << "bytes refused";
        return false;
    }
    const QByteArray report(reinterpret_cast<const char *>(data), toWrite);
    m_writtenReports.append(report);
    emit reportWritten(report);
    return true;
}

void VirtualDevice::waitForReportTime() {
    const auto now = std::chrono::steady_clock::now();
    const auto start = std::max(now, m_endpointFree);
    m_endpointFree = start + std::chrono::milliseconds(TimeBase::toReal(m_reportIntervalMs));
    std::this_thread::sleep_until(m_endpointFree);
}

void VirtualDevice::setReportIntervalMs(int ms) { m_reportIntervalMs = std::max(0, ms); }

void VirtualDevice::busyFor(int ms) {
    const int realMs = TimeBase::toReal(ms);
    if (realMs <= 0)
        return;
    const QDeadlineTimer until(realMs, Qt::PreciseTimer);
    // The later deadline wins, so a short call cannot cut a longer wait: 100 ms asked for with 900
    // ms left changes nothing.
    if (until.remainingTimeNSecs() > m_busyUntil.remainingTimeNSecs())
        m_busyUntil = until;
}

bool VirtualDevice::isBusy() const { return !m_busyUntil.hasExpired(); }

void VirtualDevice::floodGarbage(int byteCount, quint32 seed) {
    QRandomGenerator random(seed);
    // 100 bytes make two reports: 64 random bytes, then 36 random bytes and 28 zeros.
    while (byteCount > 0) {
        QByteArray report(ReportSize, '\0');
        const int used = std::min(byteCount, ReportSize);
        for (int i = 0; i < used; ++i)
            report[i] = char(random.bounded(256));
        queueReport(report);
        byteCount -= used;
    }
}

void VirtualDevice::sendInputReport(const QByteArray &report64) {
    if (m_silent)
        return;
    queueReport(report64);
}

void VirtualDevice::queueReport(const QByteArray &report64) {
    if (!m_onBus)
        return;
    QByteArray report = report64.left(ReportSize);
    report.append(ReportSize - report.size(), '\0');
    m_outputQueue.append(report);
    schedulePump();
}

int VirtualDevice::nextSlotMs() const {
    const int interval = TimeBase::toReal(m_reportIntervalMs);
    // With an interval of 1 ms and 250 ms of busy time left, the next slot is 250 ms away.
    return isBusy() ? std::max(interval, int(m_busyUntil.remainingTime())) : interval;
}

// A report whose write has already taken its time is read on the next turn of the event loop.
int VirtualDevice::readSlotMs() const {
    if (m_inputQueue.isEmpty() || m_inputQueue.first().second)
        return nextSlotMs();
    return isBusy() ? int(m_busyUntil.remainingTime()) : 0;
}

void VirtualDevice::scheduleRead() {
    if (m_reader.isActive() || m_inputQueue.isEmpty() || !m_onBus)
        return;
    m_reader.start(readSlotMs());
}

void VirtualDevice::readNext() {
    if (!m_onBus || m_inputQueue.isEmpty())
        return;
    // A busy part takes no report from the host; they wait in order.
    if (isBusy()) {
        scheduleRead();
        return;
    }
    const quint64 epoch = m_busEpoch;
    handleOutputReport(m_inputQueue.takeFirst().first);
    if (epoch == m_busEpoch)
        scheduleRead();
}

void VirtualDevice::schedulePump() {
    if (m_pump.isActive() || m_outputQueue.isEmpty() || !m_onBus)
        return;
    m_pump.start(nextSlotMs());
}

void VirtualDevice::sendNext() {
    if (!m_onBus || m_outputQueue.isEmpty())
        return;
    // The part may have become busy after the timer was started, so the state is checked again and
    // the report keeps its place.
    if (isBusy()) {
        schedulePump();
        return;
    }
    const QByteArray report = m_outputQueue.takeFirst();
    const quint64 epoch = m_busEpoch;
    emit inputReport(report);
    // A receiver may have unplugged the device meanwhile; its queue is gone then.
    if (epoch != m_busEpoch)
        return;
    countReport();
    schedulePump();
}

void VirtualDevice::countReport() {
    if (m_unplugAfter <= 0)
        return;
    // A count of 3 signals on the third report, after which the fault is off because the count is
    // 0.
    if (--m_unplugAfter == 0) {
        qCDebug(lcSimDevice) << m_name << "leaves the bus (unplug fault)";
        emit unplugRequested();
    }
}

void VirtualDevice::setOnBus(bool onBus) {
    if (onBus == m_onBus)
        return;
    // State and queues are reset before the hooks run, so that what pluggedIn sends is queued and
    // kept, while anything sent from unplugged is dropped.
    m_onBus = onBus;
    ++m_busEpoch;
    m_outputQueue.clear();
    m_inputQueue.clear();
    m_pump.stop();
    m_reader.stop();
    m_busyUntil = QDeadlineTimer();
    if (onBus)
        pluggedIn();
    else
        unplugged();
}
