/*
 * Polls one HID handle on its own thread and passes its reports to a sink, until stop() or the
 * first read error ends the loop.
 */
#include "HidReaderThread.h"

#include <array>
#include <cerrno>
#include <hidapi/hidapi.h>

namespace {
// Room for the largest report hidraw hands over, ID byte included.
constexpr size_t ReadBufferSize = 4097;
} // namespace

// m_thread is declared last, so the sinks and stop flag exist before run() uses them.
HidReaderThread::HidReaderThread(hid_device_ *handle, ReportSink onReport, ErrorSink onError)
    : m_handle(handle), m_onReport(std::move(onReport)), m_onError(std::move(onError)),
      m_thread([this] { run(); }) {}

HidReaderThread::~HidReaderThread() { stop(); }

void HidReaderThread::stop() {
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void HidReaderThread::run() {
    std::array<unsigned char, ReadBufferSize> buffer{};
    while (!m_stop) {
        errno = 0;
        const int count = hid_read_timeout(m_handle, buffer.data(), buffer.size(), ReadTimeoutMs);
        if (count < 0) {
            // EIO stands in when errno is unset, so the sink never gets 0.
            m_onError(errno != 0 ? errno : EIO);
            return;
        }
        if (count > 0 && !m_stop)
            m_onReport(buffer.data(), count);
    }
}
