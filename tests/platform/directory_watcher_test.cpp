// Directory watcher: one report per burst of changes, after a quiet slice.
#include "platform/directory_watcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "support/wait_until.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

// Four writes 100 ms apart make one burst. Exactly one report must follow, and it must come at
// least 450 ms after the last write. A mutex guards the list because the callback runs on the
// watcher's thread.
TEST(DirectoryWatcherTest, ABurstOfChangesIsReportedOnceAfterAQuietSlice)
{
    test_support::TempDir dir;
    std::mutex mutex;
    std::vector<std::chrono::steady_clock::time_point> calls;
    DirectoryWatcher watcher;
    ASSERT_TRUE(watcher.Start(dir.Path(), [&] {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(std::chrono::steady_clock::now());
    }));
    // The clock is read right after each write, so a sleep that overruns on a
    // loaded machine cannot make the quiet slice look shorter than it was.
    std::chrono::steady_clock::time_point lastChange;
    for (int i = 0; i < 4; ++i) {
        test_support::WriteText(dir.File("f" + std::to_string(i)), "x");
        lastChange = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(100ms);
    }
    test_support::WaitUntil(
        [&] {
            std::lock_guard<std::mutex> lock(mutex);
            return !calls.empty();
        },
        3s);
    // A further 700 ms of silence must bring no second report before Stop.
    std::this_thread::sleep_for(700ms);  // no second report follows
    watcher.Stop();
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_GE(calls[0] - lastChange, 450ms);
}

// Five quick writes give one notice. After Stop the watcher no longer watches, and Start on a
// missing path fails.
TEST(DirectoryWatcherTest, OneNoticeAfterAQuickBurstAndStopEndsTheWatch)
{
    test_support::TempDir dir;
    ASSERT_TRUE(dir.Ok());
    std::atomic<int> notices{0};
    DirectoryWatcher watcher;
    ASSERT_TRUE(watcher.Start(dir.Path(), [&] { ++notices; }));
    for (int i = 0; i < 5; ++i)
        test_support::WriteText(dir.File("f" + std::to_string(i) + ".raw"), std::string(32, '\7'));
    test_support::WaitUntil([&] { return notices > 0; }, 5s);
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(notices.load(), 1);
    watcher.Stop();
    EXPECT_FALSE(watcher.Watching());
    EXPECT_FALSE(watcher.Start(dir.File("missing"), [] {}));
}

TEST(DirectoryWatcherTest, MissingDirectoryIsNotWatched)
{
    DirectoryWatcher watcher;
    EXPECT_FALSE(watcher.Start("/nonexistent/kordex-test", [] {}));
    EXPECT_FALSE(watcher.Watching());
}

// The third argument of Start runs on a thread other than the caller's, as the thread ids compared
// inside it show.
TEST(DirectoryWatcherTest, ThreadStartHookRunsOnTheWatcherThread)
{
    test_support::TempDir dir;
    std::atomic<bool> ran{false};
    std::atomic<bool> otherThread{false};
    const std::thread::id caller = std::this_thread::get_id();
    DirectoryWatcher watcher;
    ASSERT_TRUE(watcher.Start(dir.Path(), [] {}, [&] {
        otherThread = std::this_thread::get_id() != caller;
        ran = true;
    }));
    test_support::WaitUntil([&] { return ran.load(); }, 2s);
    watcher.Stop();
    EXPECT_TRUE(ran.load());
    EXPECT_TRUE(otherThread.load());
}

}  // namespace
}  // namespace platform
