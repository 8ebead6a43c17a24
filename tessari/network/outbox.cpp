/*
 * Manages the outbox folder of DICOM files waiting for the storage node. Queue copies a file in
 * under a new name built from the UTC time, the microseconds and the process id. Waiting lists the
 * queued ".dcm" files, and SendWaiting sends them one at a time through StoreFile, removing each
 * file the node confirmed. A send pass holds an exclusive flock on the folder's ".lock" file
 * without waiting for it, so a second process that finds it held reports busy and leaves the files
 * alone.
 */
#include "network/outbox.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "network/store_client.h"
#include "platform/paths.h"
#include "platform/raw_file.h"
#include "platform/text.h"

namespace tessari {

namespace {

constexpr const char* kLockFileName = ".lock";

std::string SystemText(int code)
{
    return std::strerror(code);
}

// A name that sorts after every file queued before it.
std::string NewFileName(int attempt)
{
    // CLOCK_REALTIME broken down in UTC, formatted as date and time, then the microseconds padded
    // to six digits and the process id.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm utc{};
    gmtime_r(&now.tv_sec, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    std::string name = platform::Format("%s-%06ld-%d", stamp, now.tv_nsec / 1000, static_cast<int>(getpid()));
    // A retry appends "-<attempt>", so a name already taken in the same microsecond by the same
    // process gets, for example, "-1".
    if (attempt > 0) name += platform::Format("-%d", attempt);
    return name + ".dcm";
}

// An exclusive lock on the outbox for one send pass, not waited for.
class PassLock {
public:
    explicit PassLock(const std::string& folder)
    {
        // O_CREAT makes the lock file on the first pass that needs it.
        fd_ = open((folder + kLockFileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd_ < 0) return;  // a folder that takes no file: send unlocked
        // Failures other than EWOULDBLOCK leave busy_ false, so the pass goes on just as after a
        // failed open.
        if (flock(fd_, LOCK_EX | LOCK_NB) != 0) busy_ = errno == EWOULDBLOCK;
    }
    ~PassLock()
    {
        // Closing the descriptor releases the flock when the pass ends.
        if (fd_ >= 0) close(fd_);
    }
    PassLock(const PassLock&) = delete;
    PassLock& operator=(const PassLock&) = delete;
    bool Busy() const { return busy_; }

private:
    int fd_ = -1;
    bool busy_ = false;
};

}  // namespace

std::string OutboxFolder(std::string_view outputFolder)
{
    return platform::WithTrailingSlash(outputFolder) + kOutboxFolderName + "/";
}

Outbox::Outbox(std::string_view folder) : folder_(platform::WithTrailingSlash(folder)) {}

bool Outbox::Queue(const std::string& source, std::string* queued, std::string* error) const
{
    auto fail = [&](int code) {
        if (error) *error = platform::Format("can't queue %s in %s: %s", source.c_str(), folder_.c_str(), SystemText(code).c_str());
        return false;
    };
    int code = 0;
    if (!platform::MakeDirectories(folder_, &code)) return fail(code);
    std::string path;
    // The empty path forces a first name, and each name already present leads to another with the
    // next attempt number.
    for (int attempt = 0; path.empty() || platform::FileExists(path); ++attempt) path = folder_ + NewFileName(attempt);
    if (!platform::CopyFileReplacing(source, path, &code)) return fail(code);
    if (queued) *queued = path;
    return true;
}

bool Outbox::Waiting(std::vector<std::string>* files, std::string* error) const
{
    files->clear();
    struct stat info {};
    // A missing folder is an empty outbox; other stat errors fall through to the folder check
    // below.
    if (stat(folder_.c_str(), &info) != 0 && errno == ENOENT) return true;  // nothing was ever queued
    if (!platform::DirectoryExists(folder_)) {
        if (error) *error = platform::Format("can't read the outbox %s: not a folder", folder_.c_str());
        return false;
    }
    for (const std::string& name : platform::FindFiles(folder_, "*.dcm"))
        if (name[0] != '.') files->push_back(folder_ + name);
    return true;
}

SendSummary Outbox::SendWaiting(const StorageNode& node, const NetworkLog& log) const
{
    SendSummary summary;
    std::vector<std::string> files;
    std::string error;
    if (!Waiting(&files, &error)) {
        log("ERR: " + error);
        summary.listFailed = true;
        return summary;
    }
    // Returning before the lock means an empty outbox never gets a lock file.
    if (files.empty()) return summary;
    const PassLock lock(folder_);
    if (lock.Busy()) {
        log(platform::Format("INFO: another program is sending the outbox %s; %zu file(s) wait for it", folder_.c_str(),
                             files.size()));
        summary.busy = true;
        summary.waiting = static_cast<int>(files.size());
        return summary;
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string& file = files[i];
        // The list was taken before the lock, so a file gone since then is skipped without being
        // counted.
        if (!platform::FileExists(file)) continue;  // sent meanwhile by another pass
        const TransferResult result = StoreFile(node, file);
        if (result.outcome == TransferOutcome::Done) {
            if (platform::RemoveFile(file)) {
                ++summary.stored;
                log("INFO: " + result.text + " (" + file + ")");
                continue;
            }
            // A stored file that can't be removed counts as waiting and stays in the outbox, so a
            // later pass sends it again.
            log(platform::Format("ERR: %s could not be removed from the outbox after it was stored: %s", file.c_str(),
                                 SystemText(errno).c_str()));
        } else {
            log("ERR: " + file + " waits in the outbox: " + result.text);
        }
        ++summary.waiting;
        if (result.outcome == TransferOutcome::NodeUnusable) {
            summary.nodeUnusable = true;
            // The files after this one are counted as untried. With 5 files and the node unusable
            // at index 1, waiting grows by 1 + 3.
            summary.waiting += static_cast<int>(files.size() - i - 1);
            break;
        }
    }
    return summary;
}

}  // namespace tessari
