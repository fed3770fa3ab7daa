/*
 * Passes text commands to another process: for each call it opens the FIFO that an environment
 * variable names, writes one newline-ended line and closes it again.
 */
#include "DeviceControl.h"

#include <QByteArray>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace {
const char *const ControlVariable = "LUMAREK_UHID_CONTROL";
}

bool hasDeviceProgram() { return !qEnvironmentVariableIsEmpty(ControlVariable); }

void deviceCommand(const QString &line) {
    const QByteArray path = qgetenv(ControlVariable);
    // Without O_NONBLOCK this open waits until some process holds the FIFO open for reading.
    const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open the device program's control FIFO " +
                                 path.toStdString());
    const QByteArray bytes = line.toUtf8() + '\n';
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    ::close(fd);
    if (!written)
        throw std::runtime_error("cannot write to the device program's control FIFO");
}
