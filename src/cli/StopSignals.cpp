/*
 * Carries signals out of the handler into the event loop. The pipe and the saved actions are
 * file-wide, because a plain handler receives no object, so only one StopSignals may exist at a
 * time.
 */
#include "StopSignals.h"

#include <array>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
int pipeEnds[2] = {-1, -1};
constexpr std::array<int, 3> Watched = {SIGINT, SIGTERM, SIGHUP};
std::array<struct sigaction, Watched.size()> previous{};

void onSignal(int signal) {
    const unsigned char number = static_cast<unsigned char>(signal);
    // Nothing can be done about a full pipe inside a handler; one byte is enough to wake.
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &number, 1);
}
} // namespace

StopSignals::StopSignals() {
    // Non-blocking ends keep the handler from hanging and let the read loop end once the pipe is
    // empty.
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(pipeEnds[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
        unsigned char number = 0;
        // Two signals that arrive before the loop runs are still emitted as two.
        while (::read(pipeEnds[0], &number, 1) == 1)
            emit received(int(number));
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < Watched.size(); ++i)
        ::sigaction(Watched[i], &action, &previous[i]);
}

StopSignals::~StopSignals() {
    if (!m_notifier)
        return;
    // Handlers go back before the pipe closes, so none writes to a closed descriptor.
    for (size_t i = 0; i < Watched.size(); ++i)
        ::sigaction(Watched[i], &previous[i], nullptr);
    m_notifier.reset();
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}
