/*
 * Opens one hidraw node twice, runs a reader thread on one handle and writes reports through the
 * other. open() must succeed before startReading() has a handle to read, and close() undoes both,
 * after which the device can be opened again. The destructor goes through close(), so a device
 * destroyed while open still joins its thread.
 */
#include "HidApiDevice.h"

#include "HidLog.h"
#include "HidPhysicalPort.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <hidapi/hidapi.h>

HidApiDevice::HidApiDevice(const HidScanEntry &entry, bool reportIds)
    : m_entry(entry), m_port(hidrawPhysicalPort(entry.path)), m_reportIds(reportIds) {}

HidApiDevice::~HidApiDevice() { close(); }

HidAttributes HidApiDevice::Attributes() const {
    return HidAttributes{m_entry.vendorId, m_entry.productId};
}

bool HidApiDevice::WriteFile(const uint8_t *data, int toWrite) {
    if (m_writeHandle == nullptr || data == nullptr || toWrite <= 0)
        return false;
    errno = 0;
    const int written = hid_write(m_writeHandle, data, static_cast<size_t>(toWrite));
    if (written == toWrite)
        return true;
    // Copied before the log statement, whose own calls may change errno.
    const int error = errno;
    qCWarning(lcHid).noquote()
        << "write to" << m_entry.path << "failed:"
        << (written < 0 ? QString::fromLocal8Bit(std::strerror(error))
                        : QStringLiteral("%1 of %2 bytes written").arg(written).arg(toWrite));
    return false;
}

bool HidApiDevice::open(int &openErrno) {
    openErrno = 0;
    if (m_writeHandle != nullptr)
        return true;
    const QByteArray native = QFile::encodeName(m_entry.path);
    errno = 0;
    hid_device_ *writeHandle = hid_open_path(native.constData());
    if (writeHandle == nullptr) {
        openErrno = errno;
        return false;
    }
    errno = 0;
    m_readHandle = hid_open_path(native.constData());
    if (m_readHandle == nullptr) {
        openErrno = errno;
        // m_writeHandle is still null here, so after this close isOpen() stays false and a later
        // open() tries both handles afresh.
        hid_close(writeHandle);
        return false;
    }
    m_writeHandle = writeHandle;
    return true;
}

void HidApiDevice::startReading(HidReaderThread::ReportSink onReport,
                                HidReaderThread::ErrorSink onError) {
    // A second reader would put two threads on one handle, so a repeated call does nothing.
    if (m_readHandle == nullptr || m_reader)
        return;
    m_reader =
        std::make_unique<HidReaderThread>(m_readHandle, std::move(onReport), std::move(onError));
}

void HidApiDevice::close() {
    // The reader goes first: it must not be inside hid_read_timeout when its handle closes.
    m_reader.reset();
    if (m_readHandle != nullptr) {
        hid_close(m_readHandle);
        m_readHandle = nullptr;
    }
    if (m_writeHandle != nullptr) {
        hid_close(m_writeHandle);
        m_writeHandle = nullptr;
        qCDebug(lcHid).noquote() << "closed" << m_entry.path;
    }
    // The controller's token counter starts at 1, so 0 stands for no check-out.
    m_checkoutToken = 0;
}
