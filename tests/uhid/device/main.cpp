// The board and its bootloader as kernel uhid devices, for testing the real HID path in a
// virtual machine. Commands arrive as lines on a FIFO:
//   plug <device> | unplug <device> | stream <device> <count> [<window>] | stop <device> | quit
// where <device> is board, bootloader or denied (a second board kind whose node the harness
// locks). A stream sends numbered reports (sequence number in the first four bytes, most
// significant first), one per millisecond; with a window, no more than that many ahead of
// what the host has acknowledged with an output report "ACK:" and the count it received. The board
// restarts into the bootloader on cmdFWUpdate and the bootloader back into the board on
// RESET_DEVICE, leaving the bus in between as the real parts do.
#include "BoardModel.h"
#include "BootloaderModel.h"
#include "UhidDevice.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <poll.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A restarting part is off the bus this long, as a USB device re-enumerating.
constexpr auto RestartGap = std::chrono::milliseconds(50);
// A full-speed interrupt endpoint moves one report per frame.
constexpr auto ReportInterval = std::chrono::milliseconds(1);
constexpr int MaxCatchUp = 8;

const std::map<std::string, UhidDevice::Identity> Identities = {
    {"board", {"Riva VuRA Ruvuzor", "lumarek-board", BoardModel::VendorId, BoardModel::ProductId}},
    {"bootloader",
     {"PIC18 HID bootloader", "lumarek-bootloader", BootloaderModel::VendorId,
      BootloaderModel::ProductId}},
    {"denied", {"Riva VuRA Ruvuzor locked", "lumarek-denied", BoardModel::VendorId, 0x7A32}},
};

struct Stream {
    std::string device;
    uint32_t next = 0;
    uint32_t count = 0;
    uint32_t window = 0; // 0: no flow control
    uint32_t acknowledged = 0;
    Clock::time_point due;

    bool mayRun() const { return window == 0 || next - acknowledged < window; }
};

const std::array<uint8_t, 4> AckMarker = {'A', 'C', 'K', ':'};

struct PendingPlug {
    std::string device;
    Clock::time_point due;
};

class Bench {
  public:
    explicit Bench(bool keepReportId) : m_keepReportId(keepReportId) {}

    int run(int controlFd);
    void command(const std::string &line);

  private:
    void plug(const std::string &name);
    void unplug(const std::string &name);
    void serviceDevice(const std::string &name);
    void runTimers();
    int pollTimeoutMs() const;

    bool m_keepReportId;
    bool m_quit = false;
    std::map<std::string, std::unique_ptr<UhidDevice>> m_devices;
    BoardModel m_board;
    BootloaderModel m_bootloader;
    std::vector<Stream> m_streams;
    std::vector<PendingPlug> m_pendingPlugs;
    std::string m_controlBuffer;
};

void say(const std::string &text) {
    std::printf("uhid-devices: %s\n", text.c_str());
    std::fflush(stdout);
}

void Bench::plug(const std::string &name) {
    const auto identity = Identities.find(name);
    if (identity == Identities.end() || m_devices.count(name)) {
        say("cannot plug " + name);
        return;
    }
    try {
        m_devices[name] = std::make_unique<UhidDevice>(identity->second);
        say("plugged " + name);
    } catch (const std::exception &error) {
        say(std::string("plugging ") + name + " failed: " + error.what());
    }
}

void Bench::unplug(const std::string &name) {
    if (m_devices.erase(name))
        say("unplugged " + name);
    std::erase_if(m_streams, [&](const Stream &s) { return s.device == name; });
}

void Bench::command(const std::string &line) {
    std::istringstream words(line);
    std::string verb, device;
    uint32_t count = 0, window = 0;
    words >> verb >> device >> count >> window;
    if (verb == "plug")
        plug(device);
    else if (verb == "unplug")
        unplug(device);
    else if (verb == "stream" && m_devices.count(device))
        m_streams.push_back(Stream{device, 0, count, window, 0, Clock::now()});
    else if (verb == "stop")
        std::erase_if(m_streams, [&](const Stream &s) { return s.device == device; });
    else if (verb == "quit")
        m_quit = true;
    else if (!line.empty())
        say("unknown command: " + line);
}

void Bench::serviceDevice(const std::string &name) {
    UhidDevice &device = *m_devices.at(name);
    const auto output = device.readOutput();
    if (!output)
        return;
    Report report{};
    if (m_keepReportId) {
        // Deliberately wrong, to show that the tests notice: the ID byte is taken as data.
        std::copy_n(output->begin(), std::min(output->size(), report.size()), report.begin());
    } else if (output->size() == report.size() + 1 && (*output)[0] == 0) {
        std::copy(output->begin() + 1, output->end(), report.begin());
    } else {
        say(name + ": output report of " + std::to_string(output->size()) +
            " bytes without the leading report ID 0, ignored");
        return;
    }
    if (std::equal(AckMarker.begin(), AckMarker.end(), report.begin())) {
        const uint32_t received = (uint32_t(report[4]) << 24) | (uint32_t(report[5]) << 16) |
                                  (uint32_t(report[6]) << 8) | report[7];
        for (Stream &stream : m_streams) {
            if (stream.device == name)
                stream.acknowledged = received;
        }
        return;
    }
    const bool isBootloader = name == "bootloader";
    const DeviceAnswer answer = isBootloader ? m_bootloader.handle(report) : m_board.handle(report);
    for (const Report &reply : answer.replies)
        device.sendInput(reply);
    if (answer.leaveBus) {
        unplug(name);
        m_pendingPlugs.push_back(
            {isBootloader ? "board" : "bootloader", Clock::now() + RestartGap});
    }
}

void Bench::runTimers() {
    const auto now = Clock::now();
    for (auto it = m_pendingPlugs.begin(); it != m_pendingPlugs.end();) {
        if (it->due <= now) {
            const std::string device = it->device;
            it = m_pendingPlugs.erase(it);
            plug(device);
        } else {
            ++it;
        }
    }
    for (Stream &stream : m_streams) {
        // A late wake-up catches up, but never floods the host's queue of 64 reports.
        for (int burst = 0; burst < MaxCatchUp && stream.due <= now && stream.next < stream.count &&
                            stream.mayRun() && m_devices.count(stream.device);
             ++burst) {
            Report report;
            report.fill(0xA5);
            for (int i = 0; i < 4; ++i)
                report[i] = static_cast<uint8_t>(stream.next >> (24 - 8 * i));
            m_devices.at(stream.device)->sendInput(report);
            ++stream.next;
            stream.due += ReportInterval;
        }
    }
    std::erase_if(m_streams, [](const Stream &s) { return s.next >= s.count; });
}

int Bench::pollTimeoutMs() const {
    std::vector<Clock::time_point> dues;
    for (const auto &plug : m_pendingPlugs)
        dues.push_back(plug.due);
    for (const auto &stream : m_streams) {
        if (stream.mayRun())
            dues.push_back(stream.due);
    }
    if (dues.empty())
        return -1;
    const auto wait = *std::min_element(dues.begin(), dues.end()) - Clock::now();
    return std::max<int>(
        0, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
}

int Bench::run(int controlFd) {
    while (!m_quit) {
        std::vector<pollfd> fds{{controlFd, POLLIN, 0}};
        std::vector<std::string> names;
        for (const auto &[name, device] : m_devices) {
            fds.push_back({device->fd(), POLLIN, 0});
            names.push_back(name);
        }
        if (::poll(fds.data(), fds.size(), pollTimeoutMs()) < 0 && errno != EINTR) {
            say(std::string("poll: ") + std::strerror(errno));
            return 1;
        }
        if (fds[0].revents & POLLIN) {
            char buffer[256];
            const ssize_t count = ::read(controlFd, buffer, sizeof(buffer));
            if (count > 0)
                m_controlBuffer.append(buffer, static_cast<size_t>(count));
            for (size_t end; (end = m_controlBuffer.find('\n')) != std::string::npos;) {
                const std::string line = m_controlBuffer.substr(0, end);
                m_controlBuffer.erase(0, end + 1);
                command(line);
            }
        }
        for (size_t i = 1; i < fds.size(); ++i) {
            if ((fds[i].revents & POLLIN) && m_devices.count(names[i - 1]))
                serviceDevice(names[i - 1]);
        }
        runTimers();
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    std::string control;
    bool keepReportId = false;
    std::vector<std::string> initial;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--control" && i + 1 < argc)
            control = argv[++i];
        else if (arg == "--plug" && i + 1 < argc)
            initial.emplace_back(argv[++i]);
        else if (arg == "--keep-report-id")
            keepReportId = true;
        else {
            std::fprintf(stderr, "usage: %s --control FIFO [--plug DEVICE]... [--keep-report-id]\n",
                         argv[0]);
            return 2;
        }
    }
    if (control.empty()) {
        std::fprintf(stderr, "%s: --control FIFO is required\n", argv[0]);
        return 2;
    }
    // Read and write, so the FIFO never reads as closed between two writers.
    const int controlFd = ::open(control.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (controlFd < 0) {
        std::fprintf(stderr, "%s: %s: %s\n", argv[0], control.c_str(), std::strerror(errno));
        return 1;
    }
    Bench bench(keepReportId);
    for (const std::string &device : initial)
        bench.command("plug " + device);
    return bench.run(controlFd);
}
