/*
 * Mirrors the bench's bus into the kernel, with one entry in m_nodes for each device presented. An
 * arrival creates the uhid device and a notifier on its descriptor, and an unplug erases both.
 * Input reports go straight from the bus event to the node; host reports wake the notifier and
 * pass through readHost and passToDevice, where the filter may take them before the device does.
 */
#include "UhidBridge.h"

#include "sim/VirtualDevice.h"
#include "sim/VirtualHidController.h"

#include <QLoggingCategory>
#include <array>

Q_LOGGING_CATEGORY(lcUhid, "lumarek.uhid", QtInfoMsg)

UhidBridge::UhidBridge(VirtualHidController &bus, ReportIdHandling handling, QObject *parent)
    : BenchBridge(bus, parent), m_handling(handling) {}

UhidBridge::~UhidBridge() = default;

void UhidBridge::setUniq(const VirtualDevice *device, const QString &uniq) {
    m_uniq[device] = uniq;
}

void UhidBridge::JvHidCtrlArrival(HidDevice *HidDev) {
    VirtualDevice *device = virtualOf(HidDev);
    // A second arrival of a device already presented keeps its existing node.
    if (!device || m_nodes.count(device))
        return;
    const HidAttributes ids = device->Attributes();
    const QString uniq = m_uniq.value(device, QStringLiteral("lumarek-") + device->name());
    Node node;
    try {
        UhidDevice::Identity identity{device->name().toStdString(), uniq.toStdString(),
                                      ids.VendorID, ids.ProductID};
        // With no phys set, the identity keeps its default, "lumarek-uhid".
        if (!m_phys.isEmpty())
            identity.phys = m_phys.toStdString();
        node.uhid = std::make_unique<UhidDevice>(identity);
    } catch (const std::exception &error) {
        // Without an entry in m_nodes, later data and unplug events for this device do nothing.
        qCWarning(lcUhid).noquote() << "cannot present" << device->name() << ":" << error.what();
        return;
    }
    node.notifier = std::make_unique<QSocketNotifier>(node.uhid->fd(), QSocketNotifier::Read);
    connect(node.notifier.get(), &QSocketNotifier::activated, this,
            [this, device] { readHost(device); });
    m_nodes.emplace(device, std::move(node));
    qCInfo(lcUhid).noquote() << "plugged" << uniq
                             << QString::asprintf("%04X:%04X", ids.VendorID, ids.ProductID);
}

void UhidBridge::JvHidCtrlDeviceUnplug(HidDevice *HidDev) {
    VirtualDevice *device = virtualOf(HidDev);
    const auto node = m_nodes.find(device);
    if (node == m_nodes.end())
        return;
    // Copied before the erase, which destroys the identity it comes from.
    const QString uniq = QString::fromStdString(node->second.uhid->identity().uniq);
    // Node's members go in reverse order, so the notifier is gone before the device whose
    // descriptor it watches.
    m_nodes.erase(node);
    qCInfo(lcUhid).noquote() << "unplugged" << uniq;
}

void UhidBridge::JvHidCtrlDeviceData(HidDevice *HidDev, uint8_t ReportID, const uint8_t *Data,
                                     uint16_t Size) {
    Q_UNUSED(ReportID);
    const auto node = m_nodes.find(virtualOf(HidDev));
    if (node != m_nodes.end() && !node->second.uhid->sendInput(Data, Size))
        qCWarning(lcUhid) << "input report to the kernel failed";
}

void UhidBridge::readHost(VirtualDevice *device) {
    const auto node = m_nodes.find(device);
    if (node == m_nodes.end())
        return;
    // The list is a value of its own and outlives the node, should a report make the device leave
    // the bus.
    for (const std::vector<uint8_t> &output : node->second.uhid->readOutputs()) {
        // The device may have left the bus because of the report before.
        if (!m_nodes.count(device))
            return;
        passToDevice(device, output);
    }
}

void UhidBridge::passToDevice(VirtualDevice *device, const std::vector<uint8_t> &output) {
    constexpr std::size_t ReportSize = VirtualDevice::ReportSize;
    std::array<uint8_t, ReportSize + 1> report{};
    // The copy stops at 64 bytes: a host report 00 41 42 of 65 bytes becomes 00 00 41 42, with its
    // last byte dropped. A shorter one is padded with zeros.
    if (m_handling == ReportIdHandling::KeepAsData) {
        std::copy_n(output.begin(), std::min(output.size(), ReportSize), report.begin() + 1);
    } else if (output.size() == ReportSize + 1 && output[0] == 0) {
        std::copy(output.begin() + 1, output.end(), report.begin() + 1);
    } else {
        qCWarning(lcUhid).noquote() << device->name() << ": output report of" << output.size()
                                    << "bytes without the leading report ID 0, ignored";
        return;
    }
    // The filter gets the 64 data bytes, while the device below gets all 65 with the leading ID 0.
    if (m_filter &&
        m_filter(device, QByteArray(reinterpret_cast<const char *>(report.data() + 1), ReportSize)))
        return;
    if (!device->deliverOutputReport(report.data(), int(report.size())))
        qCWarning(lcUhid).noquote() << device->name() << "refused a report from the host";
}
