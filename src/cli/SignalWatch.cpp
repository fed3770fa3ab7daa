/*
 * Carries signals from the handler to the event loop through a pipe: the handler writes one byte,
 * the notifier wakes the loop, and the callback gets the number. The handler can reach the pipe
 * only through a global, which is why one watch at a time is the limit.
 */
#include "SignalWatch.h"

#include <array>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> Watched = {SIGINT, SIGTERM, SIGHUP};
int g_writeEnd = -1;

// write() may be called in a signal handler. errno is put back because the signal can land between
// a failed call and the code that looks at its errno.
extern "C" void onSignal(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_writeEnd, &number, 1);
    errno = saved;
}

} // namespace

SignalWatch::SignalWatch(Handler handler) : m_handler(std::move(handler)) {
    // O_NONBLOCK lets the read loop below end on an empty pipe and keeps the handler from blocking
    // on a full one.
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    // Set before the handlers are installed, so the first signal already finds the pipe.
    g_writeEnd = m_pipe[1];
    m_notifier = std::make_unique<QSocketNotifier>(m_pipe[0], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
        unsigned char number = 0;
        while (::read(m_pipe[0], &number, 1) == 1)
            m_handler(int(number));
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : Watched)
        ::sigaction(signal, &action, nullptr);
}

SignalWatch::~SignalWatch() {
    // The default actions come back before the pipe is closed, so a later signal does not run the
    // handler on a closed descriptor.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signal : Watched)
        ::sigaction(signal, &action, nullptr);
    g_writeEnd = -1;
    m_notifier.reset();
    for (int end : m_pipe) {
        if (end >= 0)
            ::close(end);
    }
}

const char *SignalWatch::name(int signal) {
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "a signal";
    }
}
