#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

struct hid_device_;

// Reads the input reports of one open device on a thread of its own, through a handle that
// no other thread uses while the reader runs. The sinks run on that thread and must only
// hand the data on (a queued call); they never wait for the main thread, so stop() can
// always join.
class HidReaderThread {
  public:
    using ReportSink = std::function<void(const uint8_t *data, int size)>;
    using ErrorSink = std::function<void(int error)>;

    // How long one read waits before looking at the stop flag: the longest stop() blocks.
    static constexpr int ReadTimeoutMs = 50;

    HidReaderThread(hid_device_ *handle, ReportSink onReport, ErrorSink onError);
    ~HidReaderThread();
    HidReaderThread(const HidReaderThread &) = delete;
    HidReaderThread &operator=(const HidReaderThread &) = delete;

    // Returns once the thread has ended; the handle may then be closed.
    void stop();

  private:
    void run();

    hid_device_ *m_handle;
    ReportSink m_onReport;
    ErrorSink m_onError;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
