/*
 * A worker thread creates and destroys one uhid device in turn, sleeping on a condition variable
 * between moves. The thread holds m_mutex except while it waits, so stop() gets in between two
 * moves, wakes it and joins it.
 */
#include "StrangerChurn.h"

#include "UhidDevice.h"
#include "shared/StrangerDevice.h"

#include <QLoggingCategory>
#include <chrono>
#include <memory>
#include <pthread.h>
#include <sched.h>

Q_LOGGING_CATEGORY(lcChurn, "lumarek.uhid.churn", QtInfoMsg)

void StrangerChurn::start(int everyMs) {
    // The old thread must be joined first: assigning to a std::thread that is still joinable ends
    // the program.
    stop();
    if (everyMs <= 0)
        return;
    m_stop = false;
    m_thread = std::thread([this, everyMs] { run(everyMs); });
}

void StrangerChurn::stop() {
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void StrangerChurn::run(int everyMs) {
    // A new thread inherits its creator's scheduling policy and processor mask, so both are reset
    // here. SCHED_OTHER accepts no priority but 0.
    const sched_param normal{};
    pthread_setschedparam(pthread_self(), SCHED_OTHER, &normal);
    cpu_set_t any;
    CPU_ZERO(&any);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        CPU_SET(cpu, &any);
    sched_setaffinity(0, sizeof(any), &any);

    const UhidDevice::Identity identity{"stranger", "lumarek-stranger", StrangerDevice::VendorId,
                                        StrangerDevice::ProductId};
    std::unique_ptr<UhidDevice> device;
    int moves = 0;
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        try {
            // Dropping the device unplugs it, so plug, unplug, plug counts as 3 moves. One still
            // plugged when the loop ends is unplugged as the pointer goes out of scope.
            device = device ? nullptr : std::make_unique<UhidDevice>(identity);
            ++moves;
        } catch (const std::exception &error) {
            qCWarning(lcChurn) << "cannot plug the stranger:" << error.what();
            return;
        }
        m_wake.wait_for(lock, std::chrono::milliseconds(everyMs), [this] { return m_stop; });
    }
    qCInfo(lcChurn) << "the stranger moved" << moves << "times";
}
