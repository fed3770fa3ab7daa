/*
 * Turns libudev's netlink events for hidraw devices into a plain signal to scan again. start()
 * picks the event source, opens the monitor and ties its descriptor to a socket notifier, which
 * calls readEvents() from the Qt event loop. The source chosen there also decides whether
 * isInitialized() consults udev's database or just answers true.
 */
#include "UdevMonitor.h"

#include "HidLog.h"

#include <QFileInfo>
#include <QSocketNotifier>
#include <cerrno>
#include <libudev.h>
#include <unistd.h>

namespace {
// udevd creates its control socket here; without it, "udev" events never come.
constexpr const char *UdevdControlSocket = "/run/udev/control";
// Large enough for a hub full of devices arriving at once; more is caught by ENOBUFS.
constexpr int ReceiveBufferBytes = 1024 * 1024;

QString copyString(const char *text) { return text ? QString::fromUtf8(text) : QString(); }
} // namespace

UdevMonitor::UdevMonitor(QObject *parent) : QObject(parent) {}

UdevMonitor::~UdevMonitor() {
    // The notifier goes first because it watches a descriptor that the monitor owns and closes.
    delete m_notifier;
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    if (m_udev)
        udev_unref(m_udev);
}

bool UdevMonitor::start() {
    if (m_monitor)
        return true;
    if (!m_udev)
        m_udev = udev_new();
    if (!m_udev) {
        qCWarning(lcHid) << "libudev is not usable: devices plugged in later will not be seen";
        return false;
    }
    m_udevdRunning = ::access(UdevdControlSocket, F_OK) == 0;
    const char *source = m_udevdRunning ? "udev" : "kernel";
    if (!m_udevdRunning)
        qCInfo(lcHid) << "udevd is not running: watching the kernel's device events instead";
    m_monitor = udev_monitor_new_from_netlink(m_udev, source);
    if (m_monitor &&
        (udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "hidraw", nullptr) < 0 ||
         udev_monitor_enable_receiving(m_monitor) < 0)) {
        // Clearing the pointer lets the check below cover this failure too, and lets a later
        // start() try again with the udev context already made.
        udev_monitor_unref(m_monitor);
        m_monitor = nullptr;
    }
    if (!m_monitor) {
        qCWarning(lcHid) << "no udev monitor could be made (source" << source
                         << "): devices plugged in later will not be seen";
        return false;
    }
    // Only root may raise the buffer above the system's limit; the default then stays.
    udev_monitor_set_receive_buffer_size(m_monitor, ReceiveBufferBytes);
    m_notifier = new QSocketNotifier(udev_monitor_get_fd(m_monitor), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &UdevMonitor::readEvents);
    qCInfo(lcHid) << "watching hidraw devices through the" << source << "event source";
    return true;
}

bool UdevMonitor::isInitialized(const QString &devnode) const {
    if (!m_udevdRunning || !m_udev)
        return true;
    // The lookup wants the bare kernel name, so /dev/hidraw3 becomes hidraw3.
    const QByteArray sysname = QFileInfo(devnode).fileName().toUtf8();
    struct udev_device *device =
        udev_device_new_from_subsystem_sysname(m_udev, "hidraw", sysname.constData());
    // A node that has already gone counts as not ready.
    if (!device)
        return false;
    const bool initialized = udev_device_get_is_initialized(device) > 0;
    udev_device_unref(device);
    return initialized;
}

void UdevMonitor::readEvents() {
    bool changed = false;
    for (;;) {
        // A null device means either an empty queue or an error, and only errno tells them apart.
        // A stale ENOBUFS left here would keep the loop going for ever.
        errno = 0;
        struct udev_device *device = udev_monitor_receive_device(m_monitor);
        if (!device) {
            if (errno == ENOBUFS) {
                qCInfo(lcHid) << "device events were lost: scanning again";
                changed = true;
                continue;
            }
            break;
        }
        // Strings are copied before the device is released: they live inside it.
        const QString action = copyString(udev_device_get_action(device));
        const QString node = copyString(udev_device_get_devnode(device));
        udev_device_unref(device);
        qCDebug(lcHid).noquote() << "udev event" << action << node;
        changed = true;
    }
    // The whole queue is drained first, so a burst of five events leads to one scan. The action is
    // only logged; arrivals and removals are signalled alike.
    if (changed)
        emit hidrawChanged();
}
