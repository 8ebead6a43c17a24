// Recording calibration frames through the acquisition and calibration
// exports.
//
// The exports are called directly (they are C functions of the same
// library). The acquisition's end is seen through its callback; the
// calibration's end through the job's running word, which the worker clears
// only after its last report, so no failure path can leave the wait hanging.
#include "calibration/set/frame_recording.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "calibration/set/calibration_frame_names.h"
#include "calibration/chain/calibration_step.h"
#include "calibration/set/frame_average.h"
#include "calibration/set/trimmed_mode.h"
#include "frame/frame_files.h"
#include "kordex.h"
#include "platform/paths.h"
#include "platform/raw_file.h"
#include "platform/text.h"

namespace kordex {
namespace {

// Records a calibration frame. RecordCalibrationFrame creates the directories, scopes the log,
// forces the whole-frame geometry, pulls s + a frames from a FrameSource, averages the last a,
// names the result by its trimmed mode and writes it. The export source runs Acquire and then
// Calibrate for each frame. Each stage blocks on a StageWaiter that the report callbacks update
// under its mutex, and it wakes every 20 ms so a cancel request is seen even when no report
// arrives. The abort calls are made with the mutex released.
constexpr std::chrono::milliseconds kWaitSlice{20};
// Custom names are cut to this length before ".raw" is added, so a stored name can reach 43
// characters.
constexpr std::size_t kCustomNameCapacity = 39;

// Shared between the waiting thread and the reporting threads.
struct StageWaiter {
    std::mutex mutex;
    std::condition_variable changed;
    // The acquisition report sets 1 only while this is 0, so a recorded error is never replaced by
    // completion.
    int outcome = 0;  // 0 running, 1 complete, -1 error
    std::string firstError;
    const FrameRequest* request = nullptr;
    const RecordingObserver* observer = nullptr;

    void Error(const char* text)
    {
        // Only the first error text is kept, but every error sets the outcome to -1 again.
        if (firstError.empty()) firstError = text;
        outcome = -1;
    }
};

std::int32_t OnAcquisitionReport(void* record)
{
    auto* status = static_cast<AcqStatus*>(record);
    auto* waiter = static_cast<StageWaiter*>(status->context);
    std::lock_guard<std::mutex> lock(waiter->mutex);
    // Errors are checked before events, so an error report ends the frame whatever its event is.
    if (status->kind >= KX_REPORT_ERROR) {
        waiter->Error(status->text);
    } else if (status->event == KX_EVENT_PROGRESS && status->progress > 100) {
        if (waiter->outcome == 0) waiter->outcome = 1;
    } else if (status->event == KX_EVENT_DATA && *waiter->observer) {
        (*waiter->observer)(RecordingProgress{*waiter->request, "acquiring", status->progress});
    }
    // Every report wakes the waiter, which then rechecks the outcome and the cancel flag.
    waiter->changed.notify_all();
    return 0;
}

std::int32_t OnCalibrationReport(void* record)
{
    auto* job = static_cast<CalibrationJob*>(record);
    auto* waiter = static_cast<StageWaiter*>(job->context);
    std::lock_guard<std::mutex> lock(waiter->mutex);
    // Here an error only records its text. The end of the wait comes from the job's running word,
    // not from the outcome.
    if (job->kind >= KX_REPORT_ERROR) waiter->Error(job->text);
    waiter->changed.notify_all();
    return 0;
}

bool Cancelled(const std::atomic<bool>* cancel)
{
    // A null pointer means the stage cannot be cancelled.
    return cancel && cancel->load();
}

bool Acquire(const FrameRequest& request, std::int16_t* frame, const std::atomic<bool>* cancel,
             const RecordingObserver& observer, std::string* error)
{
    StageWaiter waiter;
    waiter.request = &request;
    waiter.observer = &observer;
    if (observer) observer(RecordingProgress{request, "acquiring", 0});
    // The acquisition fills the caller's frame buffer. A bright request passes 1 and a dark
    // request passes 0.
    AcqStatus* handle = KXACQ_Connect(request.bright ? 1 : 0, &OnAcquisitionReport, &waiter, frame, 0);
    // When Connect or StartFrame fails, the wait is skipped and the outcome stays 0. The code
    // below then reports "Acquisition fault" unless a report already gave an error text.
    if (handle && KXACQ_StartFrame(handle)) {
        bool aborted = false;
        std::unique_lock<std::mutex> lock(waiter.mutex);
        // Only a report can end this loop, so after an abort it keeps waiting until a report
        // changes the outcome.
        while (waiter.outcome == 0) {
            waiter.changed.wait_for(lock, kWaitSlice);
            // The abort is sent only once. The mutex is released around it so that a report
            // arriving during the abort can still take the lock.
            if (!aborted && waiter.outcome == 0 && Cancelled(cancel)) {
                aborted = true;
                lock.unlock();
                KXACQ_Abort(handle);
                lock.lock();
            }
        }
    }
    // Close runs on every path, including when Connect returned null.
    KXACQ_Close(handle);
    // The outcome is read under the mutex because the reports write it from other threads.
    std::lock_guard<std::mutex> lock(waiter.mutex);
    if (waiter.outcome == 1) return true;
    *error = waiter.firstError.empty() ? "Acquisition fault" : waiter.firstError;
    return false;
}

bool Calibrate(const FrameRequest& request, std::int16_t* frame, const std::atomic<bool>* cancel,
               const RecordingObserver& observer, std::string* error)
{
    StageWaiter waiter;
    if (observer) observer(RecordingProgress{request, "calibrating", 0});
    // The waiter's outcome stays 0 unless an error is reported. Success needs both the job's end
    // mark and no error.
    CalibrationJob* job = KXC_Process(request.calibrationFlags, &OnCalibrationReport, &waiter, frame);
    if (!job) {
        *error = "Calibration API initialization";
        return false;
    }
    bool aborted = false;
    {
        std::unique_lock<std::mutex> lock(waiter.mutex);
        while (LoadWord(&job->runningWord) != 0) {
            waiter.changed.wait_for(lock, kWaitSlice);
            // Unlike the acquisition wait, this check ignores the outcome, because an error report
            // does not stop this loop.
            if (!aborted && Cancelled(cancel)) {
                aborted = true;
                lock.unlock();
                KXC_Abort(job);
                lock.lock();
            }
        }
    }
    // The progress is read before KXC_Close, and the job is not touched after that. Only exactly
    // 255 counts as done.
    const bool done = job->progress == 255;
    KXC_Close(job);
    std::lock_guard<std::mutex> lock(waiter.mutex);
    // Any error report fails the frame, even when the job reached its end.
    if (done && waiter.outcome == 0) return true;
    *error = waiter.firstError.empty() ? "Calibration fault" : waiter.firstError;
    return false;
}

// The whole unrotated frame while it lives; the previous cut, rotation and
// flip afterwards.
class WholeFrameGeometry {
public:
    // Saves the six current cut, rotation and flip parameters and sets them all to 0. The
    // destructor writes them back on every way out of the scope, including early returns.
    WholeFrameGeometry()
    {
        KXC_GetImgCutParams(saved_);
        const std::int32_t whole[6] = {0, 0, 0, 0, 0, 0};
        KXC_SetImgCutParams(whole);
    }
    ~WholeFrameGeometry() { KXC_SetImgCutParams(saved_); }
    WholeFrameGeometry(const WholeFrameGeometry&) = delete;
    WholeFrameGeometry& operator=(const WholeFrameGeometry&) = delete;

private:
    std::int32_t saved_[6] = {};
};

bool MakeLevel(const CalibrationSetContext& ctx, const std::string& dir, std::string* error)
{
    // A directory that already exists counts as success and writes no log line.
    if (platform::DirectoryExists(dir)) return true;
    int code = 0;
    const std::string text = platform::Format("Create sub-dir %s", dir.c_str());
    if (platform::MakeDirectory(dir, &code)) {
        ctx.log->Plain(text);
        return true;
    }
    *error = ctx.log->Error(text, code, true);
    return false;
}

std::string CustomFileName(const std::string& typed)
{
    std::string name = platform::Truncated(typed, kCustomNameCapacity);
    // A name that has any dot keeps its own extension: "flat" becomes "flat.raw", while "flat.tif"
    // stays as it is.
    if (name.find('.') == std::string::npos) name += ".raw";
    return name;
}

}  // namespace

FrameSource ExportFrameSource(const std::atomic<bool>* cancel, RecordingObserver observer)
{
    // The lambda copies the observer, so the observer lives as long as the source. The cancel flag
    // is only a pointer and must outlive the source.
    return [cancel, observer](const FrameRequest& request, std::int16_t* frame, std::string* error) {
        // A failed acquisition skips calibration, and the recording stops at the first false.
        if (!Acquire(request, frame, cancel, observer, error)) return false;
        if (!Calibrate(request, frame, cancel, observer, error)) return false;
        if (observer) observer(RecordingProgress{request, "done", 100});
        return true;
    };
}

bool CalibrateThroughExports(std::uint32_t flags, std::int16_t* frame, const std::atomic<bool>* cancel,
                             std::string* error)
{
    // A default request carries only the flags. With an empty observer, nothing is reported.
    FrameRequest request;
    request.calibrationFlags = flags;
    return Calibrate(request, frame, cancel, RecordingObserver(), error);
}

bool EnsureCalibrationDirectories(const CalibrationSetContext& ctx, const char* subDir, std::string* error)
{
    std::string dir = ctx.calibrationDir;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    // The missing levels from the top down.
    std::vector<std::string> missing;
    // Walks up from the calibration directory and collects each level that does not exist,
    // stopping at the first existing one or at "/". For example, "/a/b/c" with only "/a" present
    // collects "/a/b/c" and then "/a/b".
    for (std::string d = dir; !d.empty() && d != "/" && !platform::DirectoryExists(d); d = platform::DirectoryOf(d))
        missing.push_back(d);
    // Creates the levels from the highest down, so each parent exists before its child is made.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        if (!MakeLevel(ctx, *it, error)) return false;
    // subDir is created last so that its parent exists. A null or empty subDir is skipped.
    if (subDir && *subDir && !MakeLevel(ctx, dir + "/" + subDir, error)) return false;
    return true;
}

RecordingResult RecordCalibrationFrame(const RecordingOptions& options, const FrameSource& source)
{
    const CalibrationSetContext ctx = CalibrationSetFromLibrary();
    RecordingResult result;
    if (!EnsureCalibrationDirectories(ctx, nullptr, &result.error)) return result;
    // The tag follows options.bright, and custom frames use it too.
    ScopedLog logScope(*ctx.log, ctx.homePath, options.bright ? "B" : "D");
    Log& log = *ctx.log;

    // Without a sequence, s is 0 and a is 1, so exactly one frame is taken and its mean is the
    // frame itself. With a sequence, 2 to ignore and 3 to average takes 5 frames and averages
    // frames 2 to 4.
    const int s = options.sequence ? std::max(options.framesIgnore, 0) : 0;
    const int a = options.sequence ? std::max(options.framesAverage, 1) : 1;
    const std::string customName = platform::Truncated(options.customName, kCustomNameCapacity);
    if (options.sequence) {
        if (options.custom)
            log.Plain(platform::Format("-- Custom \"%s\" (skip:%d ave:%d)", customName.c_str(), s, a));
        else
            log.Plain(platform::Format("-- Calibration (skip:%d ave:%d)", s, a));
    } else {
        log.Plain(options.custom ? platform::Format("Custom frame \"%s\"", customName.c_str()) : "Calibration frame");
    }
    // For a custom frame, offset calibration follows customOffsetCal; otherwise it follows bright,
    // so a dark calibration frame is stored uncalibrated.
    const bool offset = options.custom ? options.customOffsetCal : options.bright;

    // Held until the function returns, so every return below restores the geometry.
    const WholeFrameGeometry geometry;
    const std::size_t pixels = ctx.Pixels();
    // One buffer is reused: the source overwrites it for each frame, and after the loop it holds
    // the mean.
    std::vector<std::int16_t> frame(pixels);
    FrameAverage average(pixels);
    for (int i = 0; i < s + a; ++i) {
        if (i < s)
            log.Plain(platform::Format("skipped frame #%d", i));
        else if (a >= 2)
            log.Plain(platform::Format("averaged frame #%d", i - s));
        // The fields in order are: bright, flags, index, count and skipped.
        const FrameRequest request{options.bright, offset ? kRecordingOffsetFlags : 0u, i, s + a, i < s};
        // The first failed frame ends the recording with the source's error text.
        if (!source(request, frame.data(), &result.error)) return result;
        // Skipped frames are still acquired and calibrated, but they are not summed.
        if (i >= s) average.Add(frame.data());
    }
    // Because a is at least 1, the count is never 0 here.
    average.Mean(frame.data());
    result.level = TrimmedMode(frame.data(), pixels);

    if (options.custom)
        result.fileName = CustomFileName(customName);
    else if (!options.bright)
        result.fileName = platform::FileNameOf(platform::ResolveNoCase(ctx.calibrationDir + kDarkFrameFile));
    else
        result.fileName = FreeBrightFrameName(ctx.calibrationDir, result.level);
    // An empty name means no bright letter from A to Z was free at this level.
    if (result.fileName.empty()) {
        result.error = log.Error(platform::Format(kNoFreeBrightNameFormat, result.level), 0, false);
        return result;
    }
    result.path = ctx.calibrationDir + result.fileName;
    platform::FileError error;
    // The file is written last, so any earlier failure leaves no file behind.
    if (!platform::WriteRawFile(result.path, frame.data(), pixels * sizeof(std::int16_t), &error)) {
        result.error = log.Error(error.text, error.code, false);
        return result;
    }
    log.Plain(platform::Format("Saved %s", result.fileName.c_str()));
    result.ok = true;
    return result;
}

}  // namespace kordex
