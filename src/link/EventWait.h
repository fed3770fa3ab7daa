#pragma once

#include <functional>

// Sleeps in the event loop (never spins) until done() holds, or until boundMs program
// milliseconds have passed, or until gone() holds (the device left the bus). Events are
// processed meanwhile, which is how replies arrive. Returns done() at the end.
// A boundMs of 0 or less waits without a time bound: only done() or gone() end it.
bool waitForEvents(const std::function<bool()> &done, int boundMs,
                   const std::function<bool()> &gone = {});
