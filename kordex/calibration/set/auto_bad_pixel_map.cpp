// Generation of the automatic bad-pixel map.
//
// Segment test (dark frames): columns are grouped into segments of sw
// columns, the last one narrower when W is not a multiple of sw. For each row
// y the reference S of a segment is the trimmed mode of its columns in the
// seven rows y-3 .. y+3 (rows clamped into the frame, so edge rows repeat),
// computed when x enters the segment. A pixel outside S - lo .. S + hi is
// marked 128 when it is also outside S - 2lo .. S + 2hi; otherwise the
// trimmed mode C of the 45 pixels of its column in rows y-22 .. y+22
// (clamped) decides with C - lo .. C + hi. C is only computed for those
// doubtful pixels.
//
// Every test runs on ParallelRows; the bands write their own rows of the map
// and count their own marks, and their window buffers are allocated before
// the pass.
#include "calibration/set/auto_bad_pixel_map.h"

#include <algorithm>
#include <array>

#include "calibration/set/local_mean.h"
#include "calibration/set/trimmed_mode.h"
#include "frame/frame_files.h"
#include "frame/parallel_rows.h"
#include "platform/paths.h"
#include "platform/raw_file.h"
#include "platform/text.h"

namespace kordex {
namespace {

// Builds the automatic bad-pixel map by running a global, segment or local test on every readable
// dark and bright frame of two file masks, with all marks going into one map that starts as the
// outline mask. GenerateAutoBadPixelMap picks the test for each group from BadPixMapSettings.
// ExamineFrames reads each matching file into one shared frame buffer and hands it to that test.
// Each test writes only pixels whose code is still 0, so the first test to flag a pixel sets its
// code. Tests split the rows with ParallelRows; each band writes its own map rows and its own slot
// of a BandCounts array, which Sum adds up after the pass.
constexpr int kSegmentHalfRows = 3;
// Half-heights of the two windows: 3 gives the segment window's 7 rows (y-3 .. y+3), and 22 gives
// the 45-row column window that is read only for doubtful pixels.
constexpr int kColumnHalfRows = 22;

using BandCounts = std::array<int, kMaxParallelThreads + 1>;

// Adds every slot of the array. A BandCounts is value-initialised with {}, so slots no band wrote
// stay 0 and the sum is the total of new marks.
int Sum(const BandCounts& counts)
{
    int total = 0;
    for (int c : counts) total += c;
    return total;
}

// Reads a frame-sized file; false without a message when it cannot be read.
bool ReadQuietly(const std::string& path, std::int16_t* frame, std::size_t pixels)
{
    // The frame buffer must hold pixels int16 values, and the size passed to the reader is in
    // bytes.
    const std::size_t bytes = pixels * sizeof(std::int16_t);
    return platform::ReadRawFile(path, frame, static_cast<std::int64_t>(bytes), bytes, nullptr);
}

// The inner region runs inclusively from (left, top) to (width-right-1, height-bottom-1), so right
// and bottom are margins, not coordinates. Each call uses fresh scratch.
int InnerLevel(const CalibrationSetContext& ctx, const std::int16_t* frame)
{
    TrimmedModeScratch scratch;
    return TrimmedModeOfRegion(frame, ctx.width, ctx.left, ctx.top, ctx.width - ctx.right - 1,
                               ctx.height - ctx.bottom - 1, scratch);
}

// Computed in double, so marks * 100 cannot overflow int. For example, 512 marks in 1048576 pixels
// give 0.048828, which the logs print as 0.05.
double PercentOf(int marks, const CalibrationSetContext& ctx)
{
    return static_cast<double>(marks) * 100.0 / static_cast<double>(ctx.Pixels());
}

struct FrameSetResult {
    int frames = 0;
    int marks = 0;
};

// One group of frames (dark or bright): every readable file of the mask,
// tested by test(name, frame) which returns the new marks and logs its line.
template <typename Test>
FrameSetResult ExamineFrames(const CalibrationSetContext& ctx, const std::string& mask, std::vector<std::int16_t>& frame,
                             Test test)
{
    // frames counts only the files that could be read, so skipped files never reach the "no
    // frames" and total lines.
    FrameSetResult result;
    // FindFiles returns bare names matched against the mask's file-name pattern, so the directory
    // is prefixed again when each file is read.
    const std::string dir = platform::WithTrailingSlash(platform::DirectoryOf(mask));
    for (const std::string& name : platform::FindFiles(dir, platform::FileNameOf(mask))) {
        if (!ReadQuietly(dir + name, frame.data(), ctx.Pixels())) continue;
        result.marks += test(name, frame.data());
        ++result.frames;
    }
    return result;
}

}  // namespace

// The '.' search covers the whole string, so a dot in a directory name also suppresses ".raw". A
// mask of "dark" with calibration directory "/cal" becomes "/cal/dark.raw".
std::string AutoMapMaskPath(std::string_view mask, const std::string& calibrationDir)
{
    std::string path(mask);
    if (path.find('.') == std::string::npos) path += ".raw";
    if (!path.empty() && (path[0] == '/' || path[0] == '~')) return platform::ExpandHome(path);
    return platform::WithTrailingSlash(calibrationDir) + path;
}

// Bounds are inclusive: with lo 90 and hi 110, a value of 110 stays unmarked and 111 gets
// kCodeGlobal. Pixels that already hold a code keep it and are not counted.
int GlobalBadPixelTest(const CalibrationSetContext& ctx, const std::int16_t* frame, std::int16_t* map, int lo, int hi)
{
    BandCounts counts{};
    const int w = ctx.width;
    ParallelRows(ctx.settings->numParallelThreads, 0, ctx.height - 1, [&](const RowBand& band) {
        int marks = 0;
        for (int y = band.firstRow; y <= band.lastRow; ++y) {
            const std::int16_t* row = frame + static_cast<std::ptrdiff_t>(y) * w;
            std::int16_t* codes = map + static_cast<std::ptrdiff_t>(y) * w;
            for (int x = 0; x < w; ++x) {
                const bool bad = codes[x] == 0 && (row[x] < lo || row[x] > hi);
                marks += bad;
                codes[x] = bad ? kCodeGlobal : codes[x];
            }
        }
        counts[static_cast<std::size_t>(band.index)] = marks;
    });
    return Sum(counts);
}

int SegmentBadPixelTest(const CalibrationSetContext& ctx, const std::int16_t* frame, std::int16_t* map, int sw,
                        int devLo, int devHi)
{
    const int w = ctx.width, h = ctx.height;
    // Clamping keeps the window at least 7 values and makes the x0 loop advance even when the
    // caller passes 0 or more than the frame width.
    sw = std::clamp(sw, 1, w);
    // The per-band buffers below are sized by this count and indexed by band.index.
    const int threads = ParallelThreadCount(ctx.settings->numParallelThreads);
    // Per band: the segment window, the column window and the histogram.
    std::vector<std::vector<std::int16_t>> windows(static_cast<std::size_t>(threads),
                                                   std::vector<std::int16_t>(static_cast<std::size_t>(sw) * 7));
    std::vector<std::vector<std::int16_t>> columns(static_cast<std::size_t>(threads),
                                                   std::vector<std::int16_t>(2 * kColumnHalfRows + 1));
    // One histogram scratch per band serves both the segment mode S and the column mode C, which
    // are computed one after the other.
    std::vector<TrimmedModeScratch> scratch(static_cast<std::size_t>(threads));
    BandCounts counts{};
    ParallelRows(threads, 0, h - 1, [&](const RowBand& band) {
        const std::size_t b = static_cast<std::size_t>(band.index);
        std::int16_t* window = windows[b].data();
        std::int16_t* column = columns[b].data();
        TrimmedModeScratch& histogram = scratch[b];
        int marks = 0;
        for (int y = band.firstRow; y <= band.lastRow; ++y) {
            const std::int16_t* row = frame + static_cast<std::ptrdiff_t>(y) * w;
            std::int16_t* codes = map + static_cast<std::ptrdiff_t>(y) * w;
            // With w 1000 and sw 333, the segments are 0..332, 333..665, 666..998 and a last one
            // holding only column 999, whose window then has 7 values.
            for (int x0 = 0; x0 < w; x0 += sw) {
                const int x1 = std::min(x0 + sw, w);
                std::size_t n = 0;
                for (int dy = -kSegmentHalfRows; dy <= kSegmentHalfRows; ++dy) {
                    // Clamping repeats edge rows: for y 0, row 0 fills dy -3 .. 0, four of the
                    // seven rows.
                    const std::int16_t* r = frame + static_cast<std::ptrdiff_t>(std::clamp(y + dy, 0, h - 1)) * w;
                    for (int x = x0; x < x1; ++x) window[n++] = r[x];
                }
                // n is (x1 - x0) * 7, and S is recomputed for every segment of every row before
                // its pixels are tested.
                const int s = TrimmedMode(window, n, histogram);
                for (int x = x0; x < x1; ++x) {
                    const int v = row[x];
                    // With S 1000, devLo 20 and devHi 30: 990 is inside and skipped; 975 is
                    // outside but within 960..1060, so it is doubtful; 950 is marked at once.
                    if (codes[x] != 0 || (v >= s - devLo && v <= s + devHi)) continue;
                    bool bad = v < s - 2 * devLo || v > s + 2 * devHi;
                    if (!bad) {
                        // The doubtful pixel's own column over rows y-22 .. y+22, clamped, fills
                        // all 45 slots.
                        for (int dy = -kColumnHalfRows; dy <= kColumnHalfRows; ++dy)
                            column[dy + kColumnHalfRows] =
                                frame[static_cast<std::ptrdiff_t>(std::clamp(y + dy, 0, h - 1)) * w + x];
                        const int c = TrimmedMode(column, 2 * kColumnHalfRows + 1, histogram);
                        // Only the column mode C decides now: the pixel is marked only when it
                        // also lies outside C - devLo .. C + devHi.
                        bad = v < c - devLo || v > c + devHi;
                    }
                    if (bad) {
                        codes[x] = kCodeSegment;
                        ++marks;
                    }
                }
            }
        }
        // Each band writes only its own slot, so no locking is needed.
        counts[b] = marks;
    });
    return Sum(counts);
}

int LocalBadPixelTest(const CalibrationSetContext& ctx, const std::int16_t* frame, std::int16_t* map,
                      const std::int16_t* outlineMask, int radius, int lo, int hi)
{
    const int w = ctx.width;
    // The local mean is a frame-sized array computed over the inner region and the outline, with
    // the given radius. A pixel is marked when its difference from that mean is below -lo or above
    // hi.
    const std::vector<std::int16_t> mean =
        LocalMean(frame, w, ctx.height, InnerRegion{ctx.left, ctx.top, ctx.right, ctx.bottom}, outlineMask, radius,
                  ctx.settings->numParallelThreads);
    BandCounts counts{};
    ParallelRows(ctx.settings->numParallelThreads, 0, ctx.height - 1, [&](const RowBand& band) {
        int marks = 0;
        for (int y = band.firstRow; y <= band.lastRow; ++y) {
            const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(y) * w;
            const std::int16_t* row = frame + at;
            const std::int16_t* local = mean.data() + at;
            std::int16_t* codes = map + at;
            for (int x = 0; x < w; ++x) {
                const int d = row[x] - local[x];
                const bool bad = codes[x] == 0 && (d < -lo || d > hi);
                marks += bad;
                codes[x] = bad ? kCodeLocal : codes[x];
            }
        }
        counts[static_cast<std::size_t>(band.index)] = marks;
    });
    return Sum(counts);
}

int GenerateAutoBadPixelMap(const CalibrationSetContext& ctx, const BadPixMapSettings& params, const char* darkMask,
                            const char* brightMask, const std::string& outputPath)
{
    // The log is open under the "BPM" tag for the whole generation.
    ScopedLog logScope(*ctx.log, ctx.homePath, kAutoMapLogTag);
    Log& log = *ctx.log;
    log.Plain("-- Auto Bad Pix Map --");

    const std::vector<std::int16_t> outline = OutlineMaskOf(ctx);
    // Outline pixels hold a nonzero code, so every test leaves them unmarked. Without an outline
    // the map starts as all zeros.
    std::vector<std::int16_t> map = outline.empty() ? std::vector<std::int16_t>(ctx.Pixels(), 0) : outline;
    std::vector<std::int16_t> frame(ctx.Pixels());
    // A null or empty mask skips that group entirely.
    const bool darkGiven = darkMask && *darkMask;
    const bool brightGiven = brightMask && *brightMask;
    FrameSetResult dark, bright;

    if (darkGiven) {
        // Dark frames run before bright ones, so a pixel flagged in both keeps the dark code.
        dark = ExamineFrames(ctx, darkMask, frame, [&](const std::string& name, const std::int16_t* pixels) {
            const int m = InnerLevel(ctx, pixels);
            if (params.numSegs >= 1) {
                // With width 1000 and numSegs 3, sw is 333 and 1000 % 333 is 1, so the warning is
                // logged and the last segment is one column wide.
                const int sw = std::max(ctx.width / params.numSegs, 1);
                if (ctx.width % sw != 0)
                    log.Plain(platform::Format("WRN: seg's width (%d) does not match frame's (%d)", sw, ctx.width));
                const int marks = SegmentBadPixelTest(ctx, pixels, map.data(), sw, params.darkDevLo, params.darkDevHi);
                log.Plain(platform::Format("%d pix in %s out of seg-%d..seg+%d, seg.wd=%d", marks, name.c_str(),
                                           params.darkDevLo, params.darkDevHi, sw));
                return marks;
            }
            // Dark ranges are absolute offsets around m: with m 100, DarkDevLo 10 and DarkDevHi
            // 15, values outside 90..115 are marked.
            const int lo = m - params.darkDevLo, hi = m + params.darkDevHi;
            const int marks = GlobalBadPixelTest(ctx, pixels, map.data(), lo, hi);
            log.Plain(platform::Format("%d pix in %s (m%d) out of %d..%d", marks, name.c_str(), m, lo, hi));
            return marks;
        });
        if (dark.frames == 0)
            log.Plain(platform::Format("BPM: no dark frames %s", darkMask));
        else
            log.Plain(platform::Format("BPM sum: %d (%.2f%%) bad pix in %d dark frames", dark.marks,
                                       PercentOf(dark.marks, ctx), dark.frames));
    }
    if (brightGiven) {
        // The relative factors are converted to float once, so all products below are 32-bit float
        // and are truncated toward zero.
        const float devLo = static_cast<float>(params.brightRDevLo);
        const float devHi = static_cast<float>(params.brightRDevHi);
        bright = ExamineFrames(ctx, brightMask, frame, [&](const std::string& name, const std::int16_t* pixels) {
            const int m = InnerLevel(ctx, pixels);
            const float level = static_cast<float>(m);
            if (params.radius >= 1) {
                // Here the factors give deviations from the local mean: with m 2000 and
                // BrightRDevLo 0.25, lo is 500.
                const int lo = static_cast<int>(level * devLo), hi = static_cast<int>(level * devHi);
                const int marks = LocalBadPixelTest(ctx, pixels, map.data(), outline.empty() ? nullptr : outline.data(),
                                                    params.radius, lo, hi);
                log.Plain(platform::Format("%d pix in %s out of loc-%d..loc+%d", marks, name.c_str(), lo, hi));
                return marks;
            }
            // Here the factors give an absolute range around m: with m 2000, BrightRDevLo 0.25 and
            // BrightRDevHi 0.5, the range is 1500..3000.
            const int lo = static_cast<int>(level * (1.0f - devLo));
            const int hi = static_cast<int>(level * (devHi + 1.0f));
            const int marks = GlobalBadPixelTest(ctx, pixels, map.data(), lo, hi);
            log.Plain(platform::Format("%d pix in %s (m%d) out of %d..%d", marks, name.c_str(), m, lo, hi));
            return marks;
        });
        if (bright.frames == 0)
            log.Plain(platform::Format("BPM: no bright frames %s", brightMask));
        else
            log.Plain(platform::Format("BPM sum: %d (%.2f%%) bad pix in %d bright frames", bright.marks,
                                       PercentOf(bright.marks, ctx), bright.frames));
    }

    const int frames = dark.frames + bright.frames;
    const int total = dark.marks + bright.marks;
    // The combined total line is logged only when both masks were given; a single group already
    // logged its own sum.
    if (darkGiven && brightGiven) {
        if (frames == 0)
            log.Plain("WRN: no files for Bad Pix detection");
        else
            log.Plain(platform::Format("Total %d (%.2f%%) bad pix in %d frames", total, PercentOf(total, ctx), frames));
    }
    // With no marks, any existing map is deleted, found by a case-insensitive name. The return is
    // still 1 when frames were examined, so "none bad" counts as success.
    if (total <= 0) {
        platform::RemoveFile(platform::ResolveNoCase(outputPath));
        log.Plain(platform::Format("Delete file %s", outputPath.c_str()));
        return frames > 0 ? 1 : 0;
    }
    // A failed write returns 0 even though frames were examined.
    if (!WriteRawFrame(log, outputPath, map.data(), map.size() * sizeof(std::int16_t), false)) return 0;
    log.Plain(platform::Format("File %s is saved", outputPath.c_str()));
    return 1;
}

}  // namespace kordex
