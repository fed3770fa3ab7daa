/*
 * Ties one hidraw node's hidapi handle to the thread that reads it. The handle exists from a
 * successful open() until close(), and the reader must live inside that span, so the order is
 * open, startReading, close. Writes use the same handle on the caller's thread while the reader
 * runs.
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
    if (m_handle == nullptr || data == nullptr || toWrite <= 0)
        return false;
    // Cleared first, so a failure that sets no errno is not logged with the error of an older
    // call.
    errno = 0;
    const int written = hid_write(m_handle, data, static_cast<size_t>(toWrite));
    if (written == toWrite)
        return true;
    // errno, not hid_error(): the reader thread may be replacing that text right now.
    const int error = errno;
    qCWarning(lcHid).noquote()
        << "write to" << m_entry.path << "failed:"
        << (written < 0 ? QString::fromLocal8Bit(std::strerror(error))
                        : QStringLiteral("%1 of %2 bytes written").arg(written).arg(toWrite));
    return false;
}

bool HidApiDevice::open(int &openErrno) {
    openErrno = 0;
    if (m_handle != nullptr)
        return true;
    const QByteArray native = QFile::encodeName(m_entry.path);
    errno = 0;
    m_handle = hid_open_path(native.constData());
    // Copied on success too, so the value means something only when the result is false.
    openErrno = errno;
    return m_handle != nullptr;
}

void HidApiDevice::startReading(HidReaderThread::ReportSink onReport,
                                HidReaderThread::ErrorSink onError) {
    // A second call while a reader runs is ignored: the first pair of sinks stays in use.
    if (m_handle == nullptr || m_reader)
        return;
    m_reader = std::make_unique<HidReaderThread>(m_handle, std::move(onReport), std::move(onError));
}

void HidApiDevice::close() {
    // The reader goes first: it must not be inside hid_read_timeout when the handle closes.
    m_reader.reset();
    if (m_handle != nullptr) {
        hid_close(m_handle);
        m_handle = nullptr;
        qCDebug(lcHid).noquote() << "closed" << m_entry.path;
    }
    // The controller's token counter starts at 1, so 0 marks a device that is not checked out.
    m_checkoutToken = 0;
}
