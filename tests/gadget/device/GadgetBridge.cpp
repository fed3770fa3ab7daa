#include "GadgetBridge.h"

#include "sim/VirtualDevice.h"
#include "sim/VirtualHidController.h"

#include <QLoggingCategory>
#include <array>
#include <cerrno>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcGadgetBridge, "lumarek.gadget.bridge", QtInfoMsg)

namespace {
constexpr int ReportSize = VirtualDevice::ReportSize;
// A host that does not poll (no program holds the node) leaves the reports here; as a
// hidraw queue does, only the newest are kept.
constexpr int MaxToHost = 64;
} // namespace

GadgetBridge::GadgetBridge(VirtualHidController &bus, const QString &gadgetName, const QString &udc,
                           QObject *parent)
    : BenchBridge(bus, parent), m_gadget(gadgetName, udc) {}

GadgetBridge::~GadgetBridge() { withdraw(); }

void GadgetBridge::JvHidCtrlArrival(HidDevice *HidDev) {
    VirtualDevice *device = virtualOf(HidDev);
    if (!device || device == m_device)
        return;
    withdraw();
    const HidAttributes ids = device->Attributes();
    // The bootloader has no serial number; the board's is the one the bench gives it.
    const bool bootloader = device->name() == QStringLiteral("bootloader");
    if (!m_gadget.bind(
            {ids.VendorID, ids.ProductID, device->name(), bootloader ? QString() : m_serial})) {
        qCWarning(lcGadgetBridge).noquote()
            << m_gadget.udc() << ": cannot present" << device->name();
        return;
    }
    m_device = device;
    m_readable = std::make_unique<QSocketNotifier>(m_gadget.fd(), QSocketNotifier::Read);
    connect(m_readable.get(), &QSocketNotifier::activated, this, &GadgetBridge::readHost);
    m_writable = std::make_unique<QSocketNotifier>(m_gadget.fd(), QSocketNotifier::Write);
    m_writable->setEnabled(false);
    connect(m_writable.get(), &QSocketNotifier::activated, this, &GadgetBridge::writeHost);
    qCInfo(lcGadgetBridge).noquote() << m_gadget.udc() << ": bound" << device->name()
                                     << QString::asprintf("%04X:%04X", ids.VendorID, ids.ProductID);
}

void GadgetBridge::JvHidCtrlDeviceUnplug(HidDevice *HidDev) {
    if (virtualOf(HidDev) != m_device || !m_device)
        return;
    const QString name = m_device->name();
    withdraw();
    qCInfo(lcGadgetBridge).noquote() << m_gadget.udc() << ": unbound" << name;
}

void GadgetBridge::JvHidCtrlDeviceData(HidDevice *HidDev, uint8_t ReportID, const uint8_t *Data,
                                       uint16_t Size) {
    Q_UNUSED(ReportID);
    if (virtualOf(HidDev) != m_device || !m_device)
        return;
    if (m_toHost.size() >= MaxToHost)
        m_toHost.removeFirst();
    m_toHost.append(QByteArray(reinterpret_cast<const char *>(Data), Size)
                        .leftJustified(ReportSize, '\0', true));
    writeHost();
}

void GadgetBridge::readHost() {
    std::array<uint8_t, ReportSize + 1> report{};
    // The gadget hands over one output report per read, without the report ID.
    while (m_device && m_gadget.isBound()) {
        const ssize_t count = ::read(m_gadget.fd(), report.data() + 1, ReportSize);
        if (count <= 0)
            return;
        if (count != ReportSize) {
            qCWarning(lcGadgetBridge).noquote()
                << m_device->name() << ": output report of" << count << "bytes, ignored";
            continue;
        }
        report[0] = 0;
        // The device may leave the bus because of this report.
        if (!m_device->deliverOutputReport(report.data(), int(report.size())))
            qCWarning(lcGadgetBridge).noquote() << m_device->name() << "refused a report";
    }
}

// One report at a time: the gadget takes the next once the host has polled the last.
void GadgetBridge::writeHost() {
    while (!m_toHost.isEmpty() && m_gadget.isBound()) {
        const QByteArray &next = m_toHost.first();
        const ssize_t count = ::write(m_gadget.fd(), next.constData(), size_t(next.size()));
        if (count < 0 && errno == EAGAIN)
            break;
        if (count != next.size())
            qCWarning(lcGadgetBridge).noquote() << m_gadget.udc() << ": input report lost";
        m_toHost.removeFirst();
    }
    if (m_writable)
        m_writable->setEnabled(!m_toHost.isEmpty());
}

void GadgetBridge::withdraw() {
    m_readable.reset();
    m_writable.reset();
    m_toHost.clear();
    m_device = nullptr;
    m_gadget.unbind();
}
