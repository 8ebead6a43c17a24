// A stand-in for the global operator new that throws std::bad_alloc for every
// request of at least g_failAllocationsFrom bytes while that is not 0: the
// large buffers (frames, images, their copies) cannot be had, the small ones
// (texts, records) still can, so the failure can be reported. With
// g_failOnOtherThreads set, only threads other than the program's main thread
// are refused (the workers, not the exports that start them). The libraries
// reach it through the process's symbol lookup, so the test program is built
// with ENABLE_EXPORTS; include this header in one source file of it only.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <thread>

namespace test_support {

inline std::atomic<std::size_t> g_failAllocationsFrom{0};
inline std::atomic<bool> g_failOnOtherThreads{false};
inline const std::thread::id g_mainThread = std::this_thread::get_id();

inline void* AllocateOrThrow(std::size_t size)
{
    const std::size_t limit = g_failAllocationsFrom.load();
    const bool refused = !g_failOnOtherThreads.load() || std::this_thread::get_id() != g_mainThread;
    if (limit != 0 && size >= limit && refused) throw std::bad_alloc();
    if (void* p = std::malloc(size != 0 ? size : 1)) return p;
    throw std::bad_alloc();
}

}  // namespace test_support

void* operator new(std::size_t size) { return test_support::AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return test_support::AllocateOrThrow(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
