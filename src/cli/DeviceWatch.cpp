#include "DeviceWatch.h"

#include "link/EventWait.h"
#include "link/HidPermission.h"
#include "link/SerialProcesses.h"
#include "upgrade/PICUpgradeUtils.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCliDevices, "lumarek.cli.devices", QtInfoMsg)

namespace {
constexpr uint16_t BootloaderVid = 0x04D8;
constexpr uint16_t BootloaderPid = 0x003C;
// Program milliseconds for the controller's start-up scan.
constexpr int StartScanMs = 5000;
// A refused open is told through the event loop; this long is waited for the reason.
constexpr int OpenFailureNoticeMs = 200;
constexpr int BootPacketSize = 64;
} // namespace

// Registers for events before start() runs, so the start-up scan is not missed.
DeviceWatch::DeviceWatch(HidController &controller, uint16_t boardVid, uint16_t boardPid)
    : m_controller(controller), m_boardVid(boardVid), m_boardPid(boardPid) {
    m_controller.setEvents(this);
}

// Devices go back while this object still receives events; only then is it detached from the
// controller.
DeviceWatch::~DeviceWatch() {
    for (HidDevice *device : m_held) {
        HidDevice *held = device;
        m_controller.CheckIn(held);
    }
    linkState().BootLoaderHID = nullptr;
    m_controller.setEvents(nullptr);
}

bool DeviceWatch::start() {
    m_controller.start();
    // m_scanned is set by the first device change, even if that finds no matching device, so an
    // empty bus still counts as started.
    return waitForEvents([this] { return m_scanned; }, StartScanMs);
}

QList<PresentDevice> DeviceWatch::devices(DeviceRole role) const {
    QList<PresentDevice> matching;
    for (const PresentDevice &present : m_devices) {
        if (present.role == role)
            matching << present;
    }
    return matching;
}

// The pointer leads into m_devices and lasts only until the next unplug or enumeration changes
// that list.
const PresentDevice *DeviceWatch::find(HidDevice *device) const {
    for (const PresentDevice &present : m_devices) {
        if (present.device == device)
            return &present;
    }
    return nullptr;
}

const PresentDevice *DeviceWatch::onPort(DeviceRole role, const QString &port) const {
    for (const PresentDevice &present : m_devices) {
        // An empty port matches nothing; otherwise devices without a known port would be taken for
        // each other.
        if (present.role == role && !port.isEmpty() && present.port == port)
            return &present;
    }
    return nullptr;
}

bool DeviceWatch::waitFor(const std::function<bool()> &done, int boundMs) {
    return waitForEvents(done, boundMs);
}

bool DeviceWatch::checkOut(const PresentDevice &present, QString &reason, bool &permissionDenied) {
    permissionDenied = false;
    // Drops a refusal from an earlier attempt, which would otherwise be taken for the outcome of
    // this one.
    m_openFailures.remove(present.device);
    // The index present was taken with has moved if devices before it came or went since;
    // the last enumeration has the device's index now.
    const PresentDevice *current = find(present.device);
    if (!current) {
        reason = QStringLiteral("%1 left the bus").arg(present.path);
        return false;
    }
    HidDevice *device = nullptr;
    // An index can point to another device by now, so the one opened is compared with the one
    // wanted, and a wrong one is handed back below.
    if (m_controller.CheckOutByIndex(device, current->index) && device == present.device) {
        m_held << device;
        if (present.role == DeviceRole::Bootloader) {
            // Part of a packet left from an earlier session would shift the boundaries of every
            // packet that follows.
            m_bootBytes.clear();
            linkState().BootLoaderHID = device;
        } else {
            m_board = device;
        }
        return true;
    }
    if (device)
        m_controller.CheckIn(device);
    HidDevice *const wanted = present.device;
    waitForEvents([this, wanted] { return m_openFailures.contains(wanted); }, OpenFailureNoticeMs);
    // Either sign is enough: a refusal reported by hidOpenFailed(), or a direct check of the node.
    // Virtual paths skip that check, as they name no device node.
    if (m_openFailures.contains(wanted) || (!present.path.startsWith(QLatin1String("virtual:")) &&
                                            lacksHidPermission(present.path, 0))) {
        permissionDenied = true;
        reason = m_openFailures.value(
            wanted, hidPermissionMessage(present.path, present.vendorId, present.productId));
        return false;
    }
    reason = QStringLiteral("%1 could not be opened").arg(present.path);
    return false;
}

void DeviceWatch::checkIn(HidDevice *device) {
    // Does nothing for null or for a device that is no longer held, such as one already unplugged.
    if (!device || !m_held.contains(device))
        return;
    m_held.removeAll(device);
    if (linkState().BootLoaderHID == device)
        linkState().BootLoaderHID = nullptr;
    if (m_board == device)
        m_board = nullptr;
    HidDevice *held = device;
    m_controller.CheckIn(held);
}

bool DeviceWatch::handshake(HidDevice *board) {
    // JvHidCtrlDeviceUnplug() takes the device off the list, which makes this condition true and
    // ends the handshake.
    return m_handshake.run(board, [this, board] { return !isPresent(board); });
}

void DeviceWatch::JvHidCtrlDeviceUnplug(HidDevice *HidDev) {
    // The object may go away after this call: nothing keeps a pointer to it.
    const PresentDevice *leaving = find(HidDev);
    const QString port = leaving ? leaving->port : QString();
    m_devices.removeIf([HidDev](const PresentDevice &present) { return present.device == HidDev; });
    m_held.removeAll(HidDev);
    m_openFailures.remove(HidDev);
    if (m_board == HidDev)
        m_board = nullptr;
    if (linkState().BootLoaderHID == HidDev)
        linkState().BootLoaderHID = nullptr;
    if (linkState().CurrentHID == HidDev)
        linkState().CurrentHID = nullptr;
    emit deviceLeft(HidDev, port);
}

void DeviceWatch::JvHidCtrlDeviceChange() {
    m_enumerating.clear();
    m_controller.Enumerate();
    m_devices = m_enumerating;
    m_scanned = true;
    qCDebug(lcCliDevices) << m_devices.size() << "boards and bootloaders present";
    emit changed();
}

bool DeviceWatch::JvHidCtrlEnumerate(HidDevice *HidDev, int Idx) {
    const HidAttributes attributes = HidDev->Attributes();
    PresentDevice present;
    if (attributes.VendorID == BootloaderVid && attributes.ProductID == BootloaderPid)
        present.role = DeviceRole::Bootloader;
    else if (attributes.VendorID == m_boardVid && attributes.ProductID == m_boardPid)
        present.role = DeviceRole::Board;
    else
        return true;
    present.device = HidDev;
    present.index = Idx;
    present.vendorId = attributes.VendorID;
    present.productId = attributes.ProductID;
    present.path = HidDev->path();
    present.port = HidDev->physicalPort();
    m_enumerating << present;
    return true;
}

void DeviceWatch::JvHidCtrlDeviceData(HidDevice *HidDev, uint8_t ReportID, const uint8_t *Data,
                                      uint16_t Size) {
    Q_UNUSED(ReportID);
    if (HidDev == m_board) {
        m_handshake.onBoardReport(Data, Size);
        return;
    }
    if (HidDev != linkState().BootLoaderHID)
        return;
    m_bootBytes.append(reinterpret_cast<const char *>(Data), Size);
    // Reports are joined and cut into 64-byte packets. After 100 bytes one packet is dispatched
    // and 36 bytes wait for the next report.
    while (m_bootBytes.size() >= BootPacketSize) {
        THIDPktData packet{};
        std::copy_n(m_bootBytes.constData(), BootPacketSize, packet.begin());
        // Removed before the dispatch, so the buffer no longer holds this packet while its handler
        // runs.
        m_bootBytes.remove(0, BootPacketSize);
        DispatchBootPacket(packet);
    }
}

void DeviceWatch::hidOpenFailed(HidDevice *HidDev, const QString &message) {
    m_openFailures.insert(HidDev, message);
}
