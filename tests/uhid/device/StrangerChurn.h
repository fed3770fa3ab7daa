#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

// Plugs a device the program does not know (vendor 16C0, product 05DF, a vendor-defined
// collection like the board's) in and out again and again, as a mouse moved between ports
// would. It runs on a thread of its own at normal priority, on any processor: the kernel's
// and udev's work for each move must not be done at the devices' real-time priority, where
// it would starve the program under test.
class StrangerChurn {
  public:
    StrangerChurn() = default;
    ~StrangerChurn() { stop(); }
    StrangerChurn(const StrangerChurn &) = delete;
    StrangerChurn &operator=(const StrangerChurn &) = delete;

    // A move every everyMs milliseconds; 0 or less stops, leaving the stranger unplugged.
    void start(int everyMs);
    void stop();

  private:
    void run(int everyMs);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};
