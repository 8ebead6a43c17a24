// The calibration driver: the job's worker, its reports and dumps.
//
// The settings are taken once when the job starts, so a geometry change on
// the caller's thread during a run cannot reach the worker halfway.
#include "calibration/chain/calibration_driver.h"

#include <bit>
#include <chrono>
#include <thread>
#include <vector>

#include "calibration/chain/bad_pixel_map.h"
#include "calibration/chain/calibration_step.h"
#include "calibration/chain/despeckle_step.h"
#include "calibration/chain/gain_step.h"
#include "frame/image_folder.h"
#include "calibration/chain/offset_step.h"
#include "frame/outline_mask.h"
#include "calibration/chain/replacement_step.h"
#include "frame/frame_files.h"
#include "frame/library.h"
#include "platform/exact_math.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kordex {
namespace {

// The window hook runs before the caller's callback, and each runs only when set.
void DispatchCalibrationReport(CalibrationJob* job)
{
    const auto& windowHook = Lib().calibrationWindowHook;
    if (windowHook) windowHook(job);
    if (job->callback) job->callback(job);
}

// The context points into run (frame, settings, outline mask) and its lambdas capture run by
// reference, so it is valid only while run lives. It is rebuilt before each step, so the bad-pixel
// and despeckle steps see the mask that HoldOutlineMask has just stored.
StepContext MakeContext(CalibrationRun& run)
{
    Library& lib = Lib();
    StepContext ctx;
    ctx.frame = run.frame.data();
    ctx.width = run.record.frameWidth;
    ctx.height = run.record.frameHeight;
    ctx.left = run.settings.geometry.rawLeft;
    ctx.top = run.settings.geometry.rawTop;
    ctx.right = run.settings.geometry.rawRight;
    ctx.bottom = run.settings.geometry.rawBottom;
    ctx.settings = &run.settings;
    ctx.threads = run.settings.numParallelThreads;
    ctx.abortWord = run.AbortWord();
    ctx.calibrationDir = run.calibrationDir;
    // An empty slot gives a null mask, so CorrectBadPixels works without an outline.
    ctx.outlineMask = run.outlineMask.empty() ? nullptr : run.outlineMask.data();
    ctx.log = &lib.log;
    ctx.messages = &lib.messages;
    ctx.report = [&run](int kind, int code, const std::string& text) { run.Report(kind, code, text); };
    ctx.dump = [&run](const std::string& name, const std::int16_t* buffer) { DumpCalibrationStep(run, name, buffer); };
    return ctx;
}

bool Outlined(const CalibrationRun& run)
{
    return run.settings.descramble == kOutlineDescramble;
}

// BuildOutlineMask into the run's slot: only for outlined sensors, and only
// when the slot is empty.
void HoldOutlineMask(CalibrationRun& run)
{
    // A mask built for the bad-pixel step is reused by the despeckle step and the final outline
    // fill.
    if (!Outlined(run) || !run.outlineMask.empty()) return;
    run.outlineMask = BuildOutlineMask(run.record.frameWidth, run.record.frameHeight, run.settings.rcCutOff,
                                       run.settings.rcCutOffR);
}

void ReleaseOutlineMask(CalibrationRun& run)
{
    // Swapping with an empty vector frees the storage, which clear() would keep.
    std::vector<std::int16_t>().swap(run.outlineMask);
}

}  // namespace

const JobKind kCalibrationJob = {static_cast<int>(Slot::Calibration), kCalibrationCloseTimeoutMs,
                                 "Calibration closed", "WRN: Calibration closed by time-out", kMsgAbortCalibration, false,
                                 KX_EVENT_MESSAGE, "Calibration failed: %s"};

CalibrationRun::CalibrationRun() : WorkerJob(kCalibrationJob, &DispatchCalibrationReport) {}

// Writes nothing unless SaveTempCalFrames is set. In the image-folder case the frame is first cut
// to cutWidth by cutHeight. Names start with "$c", which RunCalibration deletes by mask at the
// start of each run.
void DumpCalibrationStep(const CalibrationRun& run, const std::string& name, const std::int16_t* buffer)
{
    if (run.settings.saveTempCalFrames == 0) return;
    const std::string path = platform::Format("%s$c%s.raw", run.dumpDir.c_str(), name.c_str());
    if (run.record.flags & kCalDumpToImageFolder) {
        const FrameGeometry& g = run.settings.geometry;
        std::vector<std::int16_t> image(static_cast<std::size_t>(g.cutWidth) * static_cast<std::size_t>(g.cutHeight));
        CutFrame(g, buffer, image.data());
        WriteRawFrame(Lib().log, path, image.data(), image.size() * sizeof(std::int16_t), false);
    } else {
        WriteRawFrame(Lib().log, path, buffer,
                      static_cast<std::size_t>(run.record.frameWidth) * static_cast<std::size_t>(run.record.frameHeight) *
                          sizeof(std::int16_t),
                      false);
    }
}

// Each set step flag counts once toward progress. With offset, gain and bad pixels set, steps is 3
// and the first step reports 33.3 before rounding. With steps at 0 no stepDone runs, so there is
// no division by zero.
int RunCalibration(CalibrationRun& run)
{
    CalibrationJob& job = run.record;
    const std::uint32_t flags = job.flags;
    const int steps = std::popcount(flags & (kCalOffset | kCalGain | kCalBadPixels | kCalDespeckle));
    int done = 0;
    // The frame as it stands goes to the caller at every end: the whole
    // result before "Calibration done", what was done before a failure or
    // an abort otherwise (unless the close has shut the gate).
    auto handOver = [&] { run.caller->Write(0, run.frame.data(), run.frame.size()); };
    // Codes: -1 stop requested, 2 offset, 3 gain, 1 bad pixels, despeckle or replacement. Success
    // hands the frame over before "Calibration done", so only failures hand it over here.
    auto end = [&](int code) {
        if (code != 0) handOver();
        run.WorkerEnded();
        ReleaseOutlineMask(run);
        return code;
    };
    auto stepDone = [&](const char* dumpName) {
        ++done;
        run.Report(KX_REPORT_INFO, KX_EVENT_PROGRESS, "", platform::Near(static_cast<double>(done) / steps * 100.0));
        DumpCalibrationStep(run, dumpName, run.frame.data());
    };

    // Dumps go either to a prepared image folder or straight into the calibration directory.
    if (flags & kCalDumpToImageFolder)
        run.dumpDir = PrepareImageFolder(run.homePath, job.imageWidth, job.imageHeight,
                                         run.settings.saveTempImgProcess != 0);
    else
        run.dumpDir = run.calibrationDir;
    platform::DeleteByMask(run.dumpDir, "$c*.raw");
    if (flags & kCalDumpToImageFolder) DumpCalibrationStep(run, "0_src", run.frame.data());
    run.Report(KX_REPORT_TIMED, KX_EVENT_PROGRESS,
                      platform::Format("Calibration started flags=%xh (%d steps)", flags, steps));

    if (flags & kCalOffset) {
        if (run.StopRequested()) return end(-1);
        // Mode 1 always takes the hardware dark. Mode 2 takes it only when the flag allows it and
        // the acquisition side reports a recent offset frame. The offset step gets false in that
        // case.
        const bool hardwareDark =
            run.offsetMode == 1 ||
            (run.offsetMode == 2 && (flags & kCalAllowHardwareDark) && KXACQ_IsRecentFrameOfsCal() > 0);
        if (RunOffsetStep(MakeContext(run), !hardwareDark) < 0) return end(2);
        stepDone("1_offset");
    }
    if (flags & kCalGain) {
        if (run.StopRequested()) return end(-1);
        if (RunGainStep(MakeContext(run)) < 0) return end(3);
        stepDone("2_gain");
    }
    if (flags & kCalBadPixels) {
        // The mask is held before the stop check; end() releases it on either path.
        HoldOutlineMask(run);
        if (run.StopRequested()) return end(-1);
        if (RunBadPixelStep(MakeContext(run)) < 0) return end(1);
        stepDone("3_bpm");
    }
    if (flags & kCalDespeckle) {
        HoldOutlineMask(run);
        if (run.StopRequested()) return end(-1);
        if (RunDespeckleStep(MakeContext(run)) < 0) return end(1);
        stepDone("4_des");
    }
    // Replacement runs only when the replacement and saturation values differ. It is not counted
    // in the progress steps, and it dumps only when it replaced at least one pixel.
    if (run.settings.calRepValue != run.settings.calSatValue) {
        const int replaced = RunReplacementStep(MakeContext(run));
        if (replaced < 0) return end(1);
        if (replaced > 0) DumpCalibrationStep(run, "5_rep", run.frame.data());
    }
    // Outlined sensors get their outline set to 0. A temporary mask is built when no earlier step
    // held one.
    if (Outlined(run)) {
        const std::vector<std::int16_t>& held = run.outlineMask;
        const std::vector<std::int16_t> temporary =
            held.empty() ? BuildOutlineMask(job.frameWidth, job.frameHeight, run.settings.rcCutOff, run.settings.rcCutOffR)
                         : std::vector<std::int16_t>();
        FillOutline(run.frame.data(), held.empty() ? temporary.data() : held.data(), job.frameWidth, job.frameHeight, 0,
                    run.settings.numParallelThreads);
    }
    handOver();
    run.Report(KX_REPORT_TIMED, KX_EVENT_PROGRESS, "Calibration done", 255);
    return end(0);
}

// The settings and paths are copied now, so the worker never reads the library's live values. The
// caller's frame is copied into run->frame, sized from the copied geometry.
std::shared_ptr<CalibrationRun> PrepareCalibration(std::uint32_t flags, KX_Callback callback, void* context,
                                                   std::int16_t* frame)
{
    Library& lib = Lib();
    auto run = std::make_shared<CalibrationRun>();
    CalibrationJob& job = run->record;
    run->settings = lib.settings;
    run->homePath = lib.HomePath();
    run->calibrationDir = lib.CalibrationDir();
    run->offsetMode = lib.calibrationOffsetMode;
    const FrameGeometry& g = run->settings.geometry;
    job.flags = flags;
    job.frameWidth = g.frameWidth;
    job.frameHeight = g.frameHeight;
    job.imageWidth = g.cutWidth;
    job.imageHeight = g.cutHeight;
    job.frame = frame;
    job.callback = callback;
    job.context = context;
    const std::size_t pixels = static_cast<std::size_t>(g.frameWidth) * static_cast<std::size_t>(g.frameHeight);
    run->frame.resize(pixels);
    run->caller = std::make_unique<CallerBuffer>(frame, pixels);
    run->caller->Read(run->frame.data());
    return run;
}

void LaunchCalibration(const std::shared_ptr<CalibrationRun>& run)
{
    // The lambda holds its own shared_ptr, so the run outlives the caller's handle while the
    // worker runs.
    run->Launch([run] { return RunCalibration(*run); });
}

}  // namespace kordex
