// Raw frame files: round trips, the failure texts with their codes, the
// capacity guard, and the sharing rules under flock locks held elsewhere.
#include "platform/raw_file.h"

#include "platform/paths.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// While set, write(2) on any descriptor but the standard ones fails with
// ENOSPC once this many more bytes went through: a disk that fills up.
std::atomic<long> g_bytesBeforeFull{-1};

}  // namespace

// This write(2) replaces the C library's for the whole test binary. It passes each call on to the
// next definition found through dlsym, unless g_bytesBeforeFull is 0 or more.
extern "C" ssize_t write(int fd, const void* data, size_t bytes)
{
    using Write = ssize_t (*)(int, const void*, size_t);
    // The symbol is looked up once, on the first call, and the function-local static keeps it for
    // later calls.
    static const Write real = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "write"));
    long left = g_bytesBeforeFull.load();
    // Descriptors 0 to 2 are exempt, so test output is never cut short. A negative budget turns
    // the limit off.
    if (fd > 2 && left >= 0) {
        if (left == 0) {
            errno = ENOSPC;
            return -1;
        }
        // A request larger than the room left is trimmed, so write returns a short count. The
        // caller's next call then finds 0 left and gets ENOSPC. For example, with room 4000 and a
        // 10000-byte frame, the first call writes 4000 and the next one fails.
        bytes = std::min<size_t>(bytes, static_cast<size_t>(left));
        g_bytesBeforeFull = left - static_cast<long>(bytes);
    }
    return real(fd, data, bytes);
}

namespace {

using platform::FileError;
using platform::ReadRawFile;
using platform::WriteRawFile;
using test_support::ReadText;
using test_support::TempDir;
using test_support::WriteText;

// Ramp fills samples with i * 37 + 0x8000, truncated to 16 bits, so both bytes of a sample vary
// and a swapped byte order would show. For i = 1 the value is 0x8025: low byte 0x25, high byte
// 0x80.
std::vector<std::uint16_t> Ramp(std::size_t count)
{
    std::vector<std::uint16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = static_cast<std::uint16_t>(i * 37u + 0x8000u);
    return samples;
}

// Holds a flock on its own open file description of path until released.
class HeldLock {
public:
    // Opening a separate descriptor gives the lock its own open file description, so it conflicts
    // with the locks taken by the code under test. LOCK_NB makes the constructor fail at once
    // instead of waiting, and Locked() reports the outcome.
    HeldLock(const std::string& path, int mode) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        locked_ = fd_ >= 0 && flock(fd_, mode | LOCK_NB) == 0;
    }
    ~HeldLock() { Release(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

    bool Locked() const { return locked_; }
    // Closing the descriptor drops the flock. Setting fd_ to -1 keeps the destructor from closing
    // it a second time after an explicit Release, including one made from the holder thread.
    void Release()
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
    bool locked_ = false;
};

class RawFileTest : public ::testing::Test {
protected:
    // When the temporary directory cannot be made, the fatal assertion in SetUp stops each test
    // before its body runs.
    void SetUp() override { ASSERT_TRUE(dir_.Ok()); }

    // The whole path, as the failure texts show it.
    std::string Shown(const std::string& name) const { return dir_.File(name); }

    TempDir dir_;
};

TEST_F(RawFileTest, WrittenFrameReadsBackAndRewritingTruncates)
{
    const std::string path = dir_.File("dark.raw");
    // 910 * 4 samples give a frame of 7280 bytes.
    const std::vector<std::uint16_t> frame = Ramp(910 * 4);
    const std::size_t bytes = frame.size() * 2;
    FileError error;
    ASSERT_TRUE(WriteRawFile(path, frame.data(), bytes, &error)) << error.text;

    // Little-endian words, no header.
    const std::string stored = ReadText(path);
    ASSERT_EQ(stored.size(), bytes);
    // Bytes 2 and 3 hold frame[1], low byte first, which shows the file is little-endian with no
    // header in front.
    EXPECT_EQ(static_cast<unsigned char>(stored[2]), frame[1] & 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(stored[3]), frame[1] >> 8);

    std::vector<std::uint16_t> back(frame.size());
    std::size_t read = 0;
    // The arguments after the path and buffer are the expected size, the buffer's capacity in
    // bytes, the error out-parameter and the byte count actually read.
    ASSERT_TRUE(ReadRawFile(path, back.data(), static_cast<std::int64_t>(bytes), bytes, &error, &read)) << error.text;
    EXPECT_EQ(read, bytes);
    EXPECT_EQ(back, frame);

    // A shorter frame over a longer file leaves nothing of the old one.
    ASSERT_TRUE(WriteRawFile(path, frame.data(), 10, &error)) << error.text;
    EXPECT_EQ(ReadText(path).size(), 10u);
}

TEST_F(RawFileTest, FileOneByteShortIsRejectedWithTheSizeText)
{
    const std::string path = dir_.File("BPM.raw");
    const std::vector<std::uint16_t> frame = Ramp(100);
    // 199 bytes, one short of the 100-word frame, and nullptr for the error, since a successful
    // write needs none.
    ASSERT_TRUE(WriteRawFile(path, frame.data(), 199, nullptr));

    std::vector<std::uint16_t> back(100, 0x5555);
    FileError error;
    EXPECT_FALSE(ReadRawFile(path, back.data(), 200, 200, &error));
    EXPECT_EQ(error.text, "size of " + Shown("BPM.raw") + " (199 instead 200)");
    // A size mismatch is not a system error, so the code stays 0 and only the text tells what went
    // wrong.
    EXPECT_EQ(error.code, 0);
}

TEST_F(RawFileTest, MissingFileCannotBeOpened)
{
    std::uint16_t sample = 0;
    FileError error;
    EXPECT_FALSE(ReadRawFile(dir_.File("missing.raw"), &sample, 2, 2, &error));
    EXPECT_EQ(error.text, "can't open " + Shown("missing.raw"));
    EXPECT_EQ(error.code, ENOENT);
}

TEST_F(RawFileTest, FileThatCannotBeCreatedIsReported)
{
    // A regular file named "plain" makes "plain/x.raw" fail with ENOTDIR, while the missing
    // "no_such_dir" gives ENOENT.
    WriteText(dir_.File("plain"), "x");
    const struct {
        const char* path;
        const char* shown;
        int code;
    } cases[] = {
        {"no_such_dir/x.raw", "no_such_dir/x.raw", ENOENT},  // the whole path is shown
        {"plain/x.raw", "plain/x.raw", ENOTDIR},
    };
    const std::uint16_t sample = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        FileError error;
        EXPECT_FALSE(WriteRawFile(dir_.File(c.path), &sample, 2, &error));
        EXPECT_EQ(error.text, "can't create " + dir_.File(c.shown));
        EXPECT_EQ(error.code, c.code);
    }
}

TEST_F(RawFileTest, FileInAReadOnlyDirectoryCannotBeCreated)
{
    // The superuser ignores the 0555 mode, so the write would succeed and the expected failure
    // could not occur.
    if (geteuid() == 0)
        GTEST_SKIP() << "the superuser writes into read-only directories";
    const std::string sub = dir_.File("CAL");
    ASSERT_EQ(mkdir(sub.c_str(), 0555), 0);
    const std::uint16_t sample = 1;
    FileError error;
    EXPECT_FALSE(WriteRawFile(sub + "/dark.raw", &sample, 2, &error));
    EXPECT_EQ(error.text, "can't create CAL/dark.raw");
    EXPECT_EQ(error.code, EACCES);
}

// The file holds 128 bytes, but the capacity passed is only 64. Expected sizes of 0, -1 and 128
// are each refused with the same text, which names 64 as the limit. The byte count read is reset
// from 99 to 0.
TEST_F(RawFileTest, WholeFileReadIsBoundedByTheCapacity)
{
    const std::string path = dir_.File("frame.raw");
    const std::vector<std::uint16_t> frame = Ramp(64);
    ASSERT_TRUE(WriteRawFile(path, frame.data(), 128, nullptr));

    // A guard word after the buffer must stay untouched on refusal.
    for (const std::int64_t expected : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{128}}) {
        SCOPED_TRACE(expected);
        // 33 words: 32 words make up the 64-byte capacity, and the last one is the guard word.
        std::vector<std::uint16_t> buffer(33, 0xBEEF);
        FileError error;
        std::size_t read = 99;
        EXPECT_FALSE(ReadRawFile(path, buffer.data(), expected, 64, &error, &read));
        EXPECT_EQ(error.text, "size of " + Shown("frame.raw") + " (128 instead 64)");
        EXPECT_EQ(error.code, 0);
        EXPECT_EQ(read, 0u);
        EXPECT_EQ(buffer[32], 0xBEEF);
    }

    std::vector<std::uint16_t> large(100, 0);
    std::size_t read = 0;
    FileError error;
    // With an expected size of 0 and room for 200 bytes, the whole 128-byte file is read and its
    // size is reported.
    ASSERT_TRUE(ReadRawFile(path, large.data(), 0, large.size() * 2, &error, &read)) << error.text;
    EXPECT_EQ(read, 128u);
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), large.begin()));
}

// A lock released after 300 ms: the first two attempts (0 and 200 ms) meet
// it, the third (400 ms) gets through.
TEST_F(RawFileTest, LockReleasedWithinTheRetriesIsWaitedFor)
{
    // 50 samples, written as a 100-byte file, give the locked file.
    const std::string path = dir_.File("A01_01234.raw");
    const std::vector<std::uint16_t> frame = Ramp(50);
    ASSERT_TRUE(WriteRawFile(path, frame.data(), 100, nullptr));

    const struct {
        const char* name;
        int heldMode;
        bool write;
    } cases[] = {{"reader meets a writer", LOCK_EX, false}, {"writer meets a reader", LOCK_SH, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeldLock lock(path, c.heldMode);
        ASSERT_TRUE(lock.Locked());
        const auto lockedAt = std::chrono::steady_clock::now();
        // The thread captures lock by reference. That holds because it is joined before lock
        // leaves the loop body.
        std::thread holder([&lock, lockedAt] {
            std::this_thread::sleep_until(lockedAt + std::chrono::milliseconds(300));
            lock.Release();
        });
        FileError error;
        bool ok;
        if (c.write) {
            ok = WriteRawFile(path, frame.data(), 100, &error);
        } else {
            std::vector<std::uint16_t> back(50);
            ok = ReadRawFile(path, back.data(), 100, 100, &error);
            EXPECT_EQ(back, frame);
        }
        // The thread is joined before the result is checked, so the release has happened whatever
        // the outcome of the call.
        holder.join();
        EXPECT_TRUE(ok) << error.text;
    }
}

TEST_F(RawFileTest, LockHeldBeyondTheRetriesIsASharingFailure)
{
    const std::string path = dir_.File("A01_01234.raw");
    const std::vector<std::uint16_t> frame = Ramp(50);
    ASSERT_TRUE(WriteRawFile(path, frame.data(), 100, nullptr));

    // Held for the whole call, which takes about 400 ms; the lock outlasts
    // the 700 ms a late third attempt could still need.
    {
        // The refused reader reports the flock conflict as EWOULDBLOCK, with the open-failure
        // text.
        HeldLock lock(path, LOCK_EX);
        ASSERT_TRUE(lock.Locked());
        std::vector<std::uint16_t> back(50);
        FileError error;
        EXPECT_FALSE(ReadRawFile(path, back.data(), 100, 100, &error));
        EXPECT_EQ(error.text, "can't open " + Shown("A01_01234.raw"));
        EXPECT_EQ(error.code, EWOULDBLOCK);
    }
    {
        HeldLock lock(path, LOCK_SH);
        ASSERT_TRUE(lock.Locked());
        const std::vector<std::uint16_t> other = Ramp(10);
        FileError error;
        // The refused writer reports the same code, with the create-failure text.
        EXPECT_FALSE(WriteRawFile(path, other.data(), 20, &error));
        EXPECT_EQ(error.text, "can't create " + Shown("A01_01234.raw"));
        EXPECT_EQ(error.code, EWOULDBLOCK);
    }
    // The refused writer did not cut the file under its reader.
    EXPECT_EQ(ReadText(path).size(), 100u);
}

// With room 0 the first write fails. With room 4000 the write fails after a partial write. In both
// cases the old 100 bytes stay and image.raw is the only file in the directory, so no temporary
// file is left behind.
TEST_F(RawFileTest, AWriteThatFailsLeavesTheOldFileWholeAndNoTemporaryFile)
{
    const std::string path = dir_.File("image.raw");
    const std::vector<std::uint16_t> old = Ramp(50), replacement = Ramp(5000);
    ASSERT_TRUE(WriteRawFile(path, old.data(), 100, nullptr));
    for (const long room : {0L, 4000L}) {
        SCOPED_TRACE(room);
        // The budget is restored right after the call, so no later write in the test is limited.
        g_bytesBeforeFull = room;
        FileError error;
        const bool ok = WriteRawFile(path, replacement.data(), 10000, &error);
        g_bytesBeforeFull = -1;
        EXPECT_FALSE(ok);
        EXPECT_EQ(error.text, "IO file " + Shown("image.raw"));
        EXPECT_EQ(error.code, ENOSPC);
        EXPECT_EQ(ReadText(path), std::string(reinterpret_cast<const char*>(old.data()), 100));
        EXPECT_EQ(platform::FindFiles(dir_.Path(), "*"), std::vector<std::string>{"image.raw"});
    }
    // A new file that fails is not there at all.
    g_bytesBeforeFull = 10;
    // With only 10 bytes of room a new 100-byte file fails, and no file is left under that name.
    EXPECT_FALSE(WriteRawFile(dir_.File("new.raw"), replacement.data(), 100, nullptr));
    g_bytesBeforeFull = -1;
    EXPECT_FALSE(platform::FileExists(dir_.File("new.raw")));
}

TEST_F(RawFileTest, ACopyAppearsWholeOrNotAtAll)
{
    const std::string source = dir_.File("image.bmp"), copy = dir_.File("pacs.bmp");
    const std::vector<std::uint16_t> bitmap = Ramp(50000), old = Ramp(50);
    // A 100000-byte source with room for 70000 bytes makes the copy run out of space partway
    // through.
    ASSERT_TRUE(WriteRawFile(source, bitmap.data(), 100000, nullptr));
    ASSERT_TRUE(WriteRawFile(copy, old.data(), 100, nullptr));
    const std::string oldText = ReadText(copy);
    int code = 0;
    // A disk that fills in the middle of the copy keeps the old copy.
    g_bytesBeforeFull = 70000;
    EXPECT_FALSE(platform::CopyFileReplacing(source, copy, &code));
    g_bytesBeforeFull = -1;
    EXPECT_EQ(code, ENOSPC);
    EXPECT_EQ(ReadText(copy), oldText);
    // Only the source and the old copy are in the directory, so no partial file is left next to
    // them.
    EXPECT_EQ(platform::FindFiles(dir_.Path(), "*"), (std::vector<std::string>{"image.bmp", "pacs.bmp"}));
    // A missing source names its error and touches nothing.
    EXPECT_FALSE(platform::CopyFileReplacing(dir_.File("missing.bmp"), copy, &code));
    EXPECT_EQ(code, ENOENT);
    EXPECT_EQ(ReadText(copy), oldText);
    // Then the whole copy replaces the old one.
    ASSERT_TRUE(platform::CopyFileReplacing(source, copy, &code));
    EXPECT_EQ(ReadText(copy), ReadText(source));
}

TEST_F(RawFileTest, ALinkWritesItsTargetAndADeviceIsWrittenInPlace)
{
    const std::string target = dir_.File("target.raw"), link = dir_.File("link.raw");
    const std::vector<std::uint16_t> frame = Ramp(10);
    // The target starts at 4 bytes, so its growth to 20 bytes shows the write went through the
    // link.
    ASSERT_TRUE(WriteRawFile(target, frame.data(), 4, nullptr));
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    ASSERT_TRUE(WriteRawFile(link, frame.data(), 20, nullptr));
    EXPECT_EQ(ReadText(target).size(), 20u);
    struct stat info {};
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link stays a link";

    FileError error;
    // Writing to /dev/full fails with ENOSPC even though the budget is off, and writing to
    // /dev/null succeeds.
    EXPECT_FALSE(WriteRawFile("/dev/full", frame.data(), 20, &error)) << "a full disk is a failure";
    EXPECT_EQ(error.code, ENOSPC);
    EXPECT_TRUE(WriteRawFile("/dev/null", frame.data(), 20, nullptr));
}

}  // namespace
