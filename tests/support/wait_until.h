// A bounded wait for something another thread does.
#pragma once

#include <chrono>
#include <thread>

namespace test_support {

// How long a test waits for another thread before it gives up.
inline constexpr std::chrono::milliseconds kWaitLimit{20000};

// Waits until done() holds, looking every millisecond, at most limit.
// Returns done(), so a test can assert on it. done() runs on the calling
// thread and must be safe to call while the other thread works.
template <typename F>
bool WaitUntil(F done, std::chrono::milliseconds limit = kWaitLimit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

}  // namespace test_support
