/*
 * Reads a FIFO without blocking, driven by the event loop, and hands complete lines to one
 * handler. Bytes collect in m_pending until a line end arrives, so a command split over several
 * reads stays whole.
 */
#include "ControlFifo.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

ControlFifo::ControlFifo(const QString &path)
    : m_fd(::open(path.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC)) {
    if (m_fd < 0)
        m_error = path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

ControlFifo::~ControlFifo() {
    // The notifier goes first, as it must not watch a closed descriptor.
    m_notifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
}

void ControlFifo::onLine(LineHandler handler) {
    m_handler = std::move(handler);
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { readLines(); });
}

void ControlFifo::readLines() {
    char buffer[256];
    ssize_t count;
    while ((count = ::read(m_fd, buffer, sizeof(buffer))) > 0)
        m_pending.append(buffer, count);
    for (qsizetype end; (end = m_pending.indexOf('\n')) >= 0;) {
        const QString line = QString::fromUtf8(m_pending.left(end));
        // The line leaves the buffer before the handler runs.
        m_pending.remove(0, end + 1);
        m_handler(line);
    }
}
