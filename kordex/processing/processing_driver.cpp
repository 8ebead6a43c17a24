// The processing driver: the job's worker, its reports and dumps.
//
// The settings and the mode's parameters are taken once when the job starts,
// so a change on the caller's thread cannot reach the worker halfway. The
// worker reads the settings file through an accessor of its own.
#include "processing/processing_driver.h"


#include "calibration/chain/calibration_step.h"
#include "processing/image_despeckle.h"
#include "frame/image_folder.h"
#include "frame/outline_mask.h"
#include "frame/frame_files.h"
#include "frame/library.h"
#include "platform/exact_math.h"
#include "platform/text.h"
#include "processing/final_contrast.h"
#include "processing/grey_remap.h"
#include "processing/stage_context.h"
#include "processing/unsharp_mask.h"

namespace kordex {
namespace {

// Passes a report first to the library's window hook and then to the job's own callback. Either
// one is skipped when it is empty, so a job may have neither.
void DispatchProcessingReport(ProcessingJob* job)
{
    const auto& windowHook = Lib().processingWindowHook;
    if (windowHook) windowHook(job);
    if (job->callback) job->callback(job);
}

}  // namespace

// The job kind every ProcessingRun hands to WorkerJob: the processing slot, the close timeout and
// the texts used on close, on close by timeout, on abort and on failure.
const JobKind kStandardJob = {static_cast<int>(Slot::Processing), kProcessingCloseTimeoutMs, "IP closed",
                              "WRN: IP closed by timeout", kMsgAbortIp, true, KX_EVENT_ERROR,
                              "IP failed: %s"};

// Reports go through DispatchProcessingReport. worker starts as RunProcessing, and
// LaunchProcessing calls whatever worker holds when the job is launched.
ProcessingRun::ProcessingRun() : WorkerJob(kStandardJob, &DispatchProcessingReport), worker(&RunProcessing) {}

// The context points into run (image, params, settings), and its lambdas capture run by reference,
// so run must outlive every use of ctx. The image pointer goes stale if run.image is resized after
// this call.
StageContext MakeContext(ProcessingRun& run)
{
    StageContext ctx;
    ctx.image = run.image.data();
    ctx.width = run.record.width;
    ctx.height = run.record.height;
    ctx.threads = run.settings.numParallelThreads;
    ctx.abortState = run.AbortWord();
    ctx.params = &run.params;
    ctx.settings = &run.settings;
    ctx.messages = &Lib().messages;
    ctx.report = [&run](int kind, int code, const std::string& text) { run.Report(kind, code, text); };
    ctx.dump = [&run](const std::string& name, const std::int16_t* buffer) { Dump(run, name, buffer); };
    return ctx;
}

// Does nothing while saveTempImgProcess is 0. Otherwise it writes width*height 16-bit samples to
// dumpDir + "$i" + name + ".raw"; for example, name "1desp" gives "<dumpDir>$i1desp.raw". The byte
// count is computed in size_t so that a large frame cannot overflow int.
void Dump(const ProcessingRun& run, const std::string& name, const std::int16_t* buffer)
{
    if (run.settings.saveTempImgProcess == 0) return;
    const std::string path = platform::Format("%s$i%s.raw", run.dumpDir.c_str(), name.c_str());
    WriteRawFrame(Lib().log, path, buffer,
                  static_cast<std::size_t>(run.record.width) * static_cast<std::size_t>(run.record.height) *
                      sizeof(std::int16_t),
                  false);
}

// A no-op when there is no mask. PrepareProcessing builds the mask only for the outline descramble
// mode.
void FillImageOutline(ProcessingRun& run, int value)
{
    if (run.imageMask.empty()) return;
    FillOutlineImage(run.image.data(), run.imageMask.data(), run.record.width, run.record.height, value,
                     run.settings.numParallelThreads);
}

// Copies the whole working image back into the caller's buffer from offset 0.
void HandOverImage(ProcessingRun& run)
{
    run.caller->Write(0, run.image.data(), run.image.size());
}

// Runs the stages in a fixed order: despeckle, outline fill with -32767, grey remap, unsharp mask,
// final contrast, outline fill with 0, then hand-over. It returns 0 when done, 2 when a stage
// returns a negative value, and -1 when an abort is seen between stages.
int RunProcessing(ProcessingRun& run)
{
    ProcessingJob& job = run.record;
    const std::int32_t flags = job.flags;
    // Every exit goes through end, so WorkerEnded is called exactly once. A nonzero code hands
    // over the image as far as it got, and success hands it over before the done report, so the
    // caller's buffer is written once on every path.
    auto end = [&](int code) {
        if (code != 0) HandOverImage(run);
        run.WorkerEnded();
        return code;
    };
    auto aborted = [&] { return run.AbortRequested(); };
    auto refresh = [&](int progress) {
        run.Report(KX_REPORT_INFO, KX_EVENT_PROGRESS, "", progress);
    };

    // The folder is prepared even when dumps are off; the last argument tells PrepareImageFolder
    // whether dumps are on.
    run.dumpDir = PrepareImageFolder(run.homePath, job.width, job.height, run.settings.saveTempImgProcess != 0);
    run.Report(KX_REPORT_TIMED, KX_EVENT_PROGRESS,
             platform::Format("IP start flags=%xh threads=%d (mode %d \"%s\")", static_cast<unsigned>(flags),
                              run.settings.numParallelThreads, job.mode, run.caption.c_str()));
    // Progress is counted in units: one for despeckle, one for remap, and numSteps for the unsharp
    // mask. With all three flags and numSteps 4, units is 6: despeckle reports Near(100/6)=17 and
    // remap reports Near(200/6)=33. Each division runs only under a flag that adds to units, so
    // units is at least 1 there.
    const int before = ((flags & kIpDespeckle) ? 1 : 0) + ((flags & kIpRemap) ? 1 : 0);
    const int units = before + ((flags & kIpUnsharpMask) ? run.params.numSteps : 0);
    // The context is made before despeckle, which changes the same image buffer in place, so the
    // later stages see the despeckled pixels.
    StageContext ctx = MakeContext(run);

    if (flags & kIpDespeckle) {
        ImageDespeckleContext d;
        d.image = run.image.data();
        d.width = job.width;
        d.height = job.height;
        d.threads = run.settings.numParallelThreads;
        d.abortWord = run.AbortWord();
        d.report = [&run](const std::string& text) { run.Report(KX_REPORT_TIMED, KX_EVENT_MESSAGE, text); };
        d.dump = [&run](const std::string& name, const std::int16_t* buffer) { Dump(run, name, buffer); };
        ImageDespeckleParams p;
        p.threshold = run.params.despeckleThreshold;
        p.numPasses = run.params.despeckleNumPasses;
        p.threshold5x5 = run.params.despeckle5x5Threshold;
        // A negative result is a failure: the job ends with code 2.
        if (ImageDespeckle(d, p) < 0) return end(2);
        refresh(platform::Near(100.0 / units));
        Dump(run, "1desp", run.image.data());
    }
    if (aborted()) return end(-1);
    // caption is empty unless PrepareProcessing read the mode parameters, so viewKind then comes
    // from an empty caption.
    run.params.viewKind = ViewKindFromCaption(run.caption);
    // The area outside the outline is set to -32767 before remap, sharpening and contrast, and it
    // is set to 0 again after them.
    FillImageOutline(run, -32767);
    if (flags & kIpRemap) {
        if (GreyRemap(ctx) < 0) return end(2);
        // Remap's progress counts the despeckle unit when despeckle ran: 1 of 2 units gives 50,
        // and 2 of 2 gives 100.
        refresh(platform::Near((1.0 + ((flags & kIpDespeckle) ? 1 : 0)) * 100.0 / units));
    }
    if (aborted()) return end(-1);
    if (flags & kIpUnsharpMask) {
        // before tells UnsharpMask how many units are already done, so that its own steps continue
        // the progress from there.
        if (UnsharpMask(ctx, before, refresh) < 0) return end(2);
    }
    if (aborted()) return end(-1);
    // FinalContrast's result is not checked, so only an abort can stop the job after it.
    FinalContrast(ctx);
    if (aborted()) return end(-1);
    FillImageOutline(run, 0);
    HandOverImage(run);
    run.Report(KX_REPORT_TIMED, KX_EVENT_PROGRESS, "IP done", 255);
    return end(0);
}

// Settings, home path and profile path are copied into the run here. This keeps later changes on
// the caller's thread away from the worker. The image size comes from the cut geometry, and the
// caller's image is read into run->image at once.
std::shared_ptr<ProcessingRun> PrepareProcessing(std::int32_t flags, KX_Callback callback, void* window,
                                                 std::int16_t* image, int mode, bool readParams)
{
    Library& lib = Lib();
    auto run = std::make_shared<ProcessingRun>();
    ProcessingJob& job = run->record;
    run->settings = lib.settings;
    run->homePath = lib.HomePath();
    run->profile.SetPath(lib.profile.Path());
    const FrameGeometry& g = run->settings.geometry;
    job.flags = flags;
    job.width = g.cutWidth;
    job.height = g.cutHeight;
    job.mode = mode;
    job.image = image;
    job.callback = callback;
    job.window = window;
    const std::size_t pixels = static_cast<std::size_t>(g.cutWidth) * static_cast<std::size_t>(g.cutHeight);
    run->image.resize(pixels);
    run->caller = std::make_unique<CallerBuffer>(image, pixels);
    run->caller->Read(run->image.data());
    // Without readParams, params and caption keep their default values.
    if (readParams) {
        ReadModeParams(run->profile, mode, run->params);
        run->caption = ModeCaption(run->profile, mode);
    }
    // The mask is built at the full frame size and then cut to the cut geometry, so that it
    // matches run->image.
    if (run->settings.descramble == kOutlineDescramble)
        run->imageMask = CutOutlineMask(
            g, BuildOutlineMask(g.frameWidth, g.frameHeight, run->settings.rcCutOff, run->settings.rcCutOffR));
    return run;
}

void LaunchProcessing(const std::shared_ptr<ProcessingRun>& run)
{
    // The lambda holds a copy of the shared_ptr, which keeps run alive for as long as the worker
    // runs.
    run->Launch([run] { return run->worker(*run); });
}

}  // namespace kordex
