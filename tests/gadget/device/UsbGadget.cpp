/*
 * Builds a HID gadget in configfs, attaches it to a USB device controller and opens the character
 * device that carries its reports. The constructor lays out the parts that stay the same, while
 * bind() fills in the identity and can be called again for another device. Writing the
 * controller's name to the UDC attribute puts the gadget on the bus, and writing a bare newline
 * takes it off. Teardown runs the other way: close the node, detach, then remove the directories.
 */
#include "UsbGadget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcGadget, "lumarek.gadget", QtInfoMsg)

namespace {
const QString GadgetRoot = QStringLiteral("/sys/kernel/config/usb_gadget/");
const QString Function = QStringLiteral("functions/hid.usb0");
const QString Config = QStringLiteral("configs/c.1");
constexpr int ReportLength = 64;
// Vendor page, 64 bytes in and 64 out, no report ID.
const QByteArray ReportDescriptor =
    QByteArray::fromHex("0600ff0901a10119012940150026ff00750895408102190129409102c0");
// The gadget's node appears a moment after the bind.
constexpr int NodeTries = 200;
// With 200 tries this allows about two seconds of waiting before bind() gives up.
constexpr int NodeTryMs = 10;

// mkdir() also fails when the directory exists, so the second test lets a gadget left by an
// earlier run be taken over.
bool makeDir(const QString &path) { return QDir().mkdir(path) || QFileInfo(path).isDir(); }
} // namespace

UsbGadget::UsbGadget(const QString &name, const QString &udc)
    : m_root(GadgetRoot + name + QLatin1Char('/')), m_udc(udc) {
    // The chain stops at the first refusal. Its order matters: a directory has to exist before its
    // attributes can be written, and the function has to exist before the configuration links to
    // it.
    const bool made =
        makeDir(m_root) && write(QStringLiteral("bcdUSB"), "0x0200") &&
        write(QStringLiteral("bcdDevice"), "0x0100") &&
        write(QStringLiteral("bMaxPacketSize0"), "64") &&
        makeDir(path(QStringLiteral("strings/0x409"))) &&
        write(QStringLiteral("strings/0x409/manufacturer"), "lumarek test machine") &&
        makeDir(path(Function)) && write(Function + QStringLiteral("/protocol"), "0") &&
        write(Function + QStringLiteral("/subclass"), "0") &&
        write(Function + QStringLiteral("/report_length"), QByteArray::number(ReportLength)) &&
        write(Function + QStringLiteral("/report_desc"), ReportDescriptor) &&
        makeDir(path(Config)) && write(Config + QStringLiteral("/MaxPower"), "100") &&
        (QFileInfo::exists(path(Config + QStringLiteral("/hid.usb0"))) ||
         ::symlink(QFile::encodeName(path(Function)).constData(),
                   QFile::encodeName(path(Config + QStringLiteral("/hid.usb0"))).constData()) == 0);
    // The destructor does not run for an object whose constructor throws, so the partly made tree
    // is removed here.
    if (!made) {
        remove();
        throw std::runtime_error("configfs refused the gadget " + name.toStdString());
    }
}

UsbGadget::~UsbGadget() {
    unbind();
    remove();
}

bool UsbGadget::bind(const Identity &identity) {
    // The identity is written while the gadget is detached, and UDC comes last because that write
    // makes the host enumerate it.
    unbind();
    const auto hex = [](uint16_t value) { return "0x" + QByteArray::number(value, 16); };
    if (!write(QStringLiteral("idVendor"), hex(identity.vendorId)) ||
        !write(QStringLiteral("idProduct"), hex(identity.productId)) ||
        !write(QStringLiteral("strings/0x409/product"), identity.product.toUtf8()) ||
        !write(QStringLiteral("strings/0x409/serialnumber"), identity.serial.toUtf8()) ||
        !write(QStringLiteral("UDC"), m_udc.toUtf8()))
        return false;
    QByteArray node;
    for (int tries = 0; m_fd < 0 && tries < NodeTries; ++tries) {
        // The name is looked up afresh on each try. Until the node is known it is empty, and
        // opening the bare "/dev/" for writing fails, which leads to another try.
        node = "/dev/" + nodeName();
        // Non-blocking, so that a caller can read or write until the node has nothing more to give
        // or take.
        m_fd = ::open(node.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0)
            QThread::msleep(NodeTryMs);
    }
    if (m_fd < 0) {
        qCWarning(lcGadget).noquote()
            << "cannot open the gadget node" << node << "-" << std::strerror(errno);
        // The controller is already attached at this point, so a failed open has to take the
        // gadget off the bus again.
        write(QStringLiteral("UDC"), "\n");
        return false;
    }
    return true;
}

void UsbGadget::unbind() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    // UDC is cleared only when it names a controller, so calling this on a gadget that is not
    // bound writes nothing.
    QFile udc(path(QStringLiteral("UDC")));
    if (udc.open(QIODevice::ReadOnly) && !udc.readAll().trimmed().isEmpty())
        write(QStringLiteral("UDC"), "\n");
}

// The node devtmpfs makes for the function ("hidg0"), named in the uevent of its numbers.
QByteArray UsbGadget::nodeName() const {
    QFile dev(path(Function + QStringLiteral("/dev")));
    const QByteArray numbers =
        dev.open(QIODevice::ReadOnly) ? dev.readAll().trimmed() : QByteArray();
    // The numbers have the form "major:minor", which is how /sys/dev/char names its entries. If
    // they could not be read, the open below fails and the result is empty.
    QFile uevent(QStringLiteral("/sys/dev/char/") + QString::fromLatin1(numbers) +
                 QStringLiteral("/uevent"));
    if (!uevent.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : uevent.readAll().split('\n')) {
        // The prefix is 8 characters long, so "DEVNAME=hidg0" yields "hidg0".
        if (line.startsWith("DEVNAME="))
            return line.mid(8);
    }
    return {};
}

// m_root ends in a slash, and an empty argument gives the gadget's own directory, which remove()
// deletes last.
QString UsbGadget::path(const QString &relative) const { return m_root + relative; }

bool UsbGadget::write(const QString &relative, const QByteArray &value) const {
    QFile file(path(relative));
    // Unbuffered, so the kernel's refusal of a value shows up in the result of write() and not
    // later at close.
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) &&
        file.write(value) == value.size())
        return true;
    qCWarning(lcGadget).noquote() << "cannot write" << path(relative) << "-" << file.errorString();
    return false;
}

// configfs takes a gadget apart in the reverse order of its making.
void UsbGadget::remove() {
    ::unlink(QFile::encodeName(path(Config + QStringLiteral("/hid.usb0"))).constData());
    for (const QString &dir : {Config + QStringLiteral("/strings/0x409"), Config, Function,
                               QStringLiteral("strings/0x409"), QString()})
        ::rmdir(QFile::encodeName(path(dir)).constData());
}
