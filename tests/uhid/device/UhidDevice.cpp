/*
 * Wraps one /dev/uhid descriptor, whose life is that of the kernel's HID device: the constructor
 * opens it and writes a create event, the destructor writes a destroy event and closes it. In
 * between, sendInput() writes the device's reports, and readOutputs() drains the kernel's events,
 * collecting output reports and refusing feature requests on the way. Each read or write carries
 * one whole uhid_event.
 */
#include "UhidDevice.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/uhid.h>
#include <stdexcept>
#include <unistd.h>

namespace {
// Vendor page; one collection of 64 bytes in and 64 out; no report IDs.
constexpr uint8_t ReportDescriptor[] = {
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x19, 0x01, 0x29, 0x40, 0x15, 0x00, 0x26, 0xFF,
    0x00, 0x75, 0x08, 0x95, 0x40, 0x81, 0x02, 0x19, 0x01, 0x29, 0x40, 0x91, 0x02, 0xC0,
};

// A short write counts as a failure too, since the kernel takes an event as one unit.
bool writeEvent(int fd, const uhid_event &event) {
    const ssize_t written = ::write(fd, &event, sizeof(event));
    return written == static_cast<ssize_t>(sizeof(event));
}

// Copies at most size - 1 characters. The last byte is left alone, so the text ends in a zero only
// because the callers pass a zeroed event; longer texts are cut.
void copyText(uint8_t *target, size_t size, const std::string &text) {
    std::strncpy(reinterpret_cast<char *>(target), text.c_str(), size - 1);
}
} // namespace

UhidDevice::UhidDevice(const Identity &identity) : m_identity(identity) {
    // Non-blocking because readOutputs() reads until nothing is left, and would otherwise hang on
    // the last read.
    m_fd = ::open("/dev/uhid", O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (m_fd < 0)
        throw std::runtime_error(std::string("/dev/uhid: ") + std::strerror(errno));
    uhid_event event{};
    event.type = UHID_CREATE2;
    copyText(event.u.create2.name, sizeof(event.u.create2.name), identity.name);
    copyText(event.u.create2.phys, sizeof(event.u.create2.phys), identity.phys);
    copyText(event.u.create2.uniq, sizeof(event.u.create2.uniq), identity.uniq);
    event.u.create2.rd_size = sizeof(ReportDescriptor);
    event.u.create2.bus = 0x03; // BUS_USB
    event.u.create2.vendor = identity.vendorId;
    event.u.create2.product = identity.productId;
    std::memcpy(event.u.create2.rd_data, ReportDescriptor, sizeof(ReportDescriptor));
    if (!writeEvent(m_fd, event)) {
        // Saved first, because close() may overwrite errno. The close is needed here since a
        // constructor that throws does not get its destructor run.
        const int error = errno;
        ::close(m_fd);
        throw std::runtime_error(std::string("UHID_CREATE2: ") + std::strerror(error));
    }
}

UhidDevice::~UhidDevice() {
    uhid_event event{};
    event.type = UHID_DESTROY;
    writeEvent(m_fd, event);
    ::close(m_fd);
}

bool UhidDevice::sendInput(const uint8_t *data, std::size_t size) {
    uhid_event event{};
    event.type = UHID_INPUT2;
    // Larger reports are cut to the event's buffer, and the memcpy uses the reduced size, so it
    // cannot run past the end.
    event.u.input2.size = uint16_t(std::min<std::size_t>(size, sizeof(event.u.input2.data)));
    std::memcpy(event.u.input2.data, data, event.u.input2.size);
    return writeEvent(m_fd, event);
}

std::vector<std::vector<uint8_t>> UhidDevice::readOutputs() {
    std::vector<std::vector<uint8_t>> outputs;
    for (;;) {
        uhid_event event{};
        // Non-blocking: a read that finds nothing ends the batch.
        if (::read(m_fd, &event, sizeof(event)) <= 0)
            return outputs;
        switch (event.type) {
        case UHID_OUTPUT: {
            // The event is packed: copy through a plain pointer.
            const uint8_t *data = event.u.output.data;
            outputs.emplace_back(data, data + event.u.output.size);
            break;
        }
        // Both requests make the host wait for a reply that carries the same id, so they are
        // answered within the loop and do not appear in the returned list.
        case UHID_GET_REPORT:
            answerReportRequest(UHID_GET_REPORT_REPLY, event.u.get_report.id);
            break;
        case UHID_SET_REPORT:
            answerReportRequest(UHID_SET_REPORT_REPLY, event.u.set_report.id);
            break;
        // Other events, such as the kernel's start, open and close notices, are read and dropped
        // so that the descriptor does not stay readable.
        default:
            break;
        }
    }
}

void UhidDevice::answerReportRequest(uint32_t type, uint32_t id) {
    // Neither device has feature reports: refuse, so the host is not left waiting.
    uhid_event reply{};
    reply.type = type;
    if (type == UHID_GET_REPORT_REPLY) {
        reply.u.get_report_reply.id = id;
        reply.u.get_report_reply.err = EIO;
    } else {
        reply.u.set_report_reply.id = id;
        reply.u.set_report_reply.err = EIO;
    }
    writeEvent(m_fd, reply);
}
