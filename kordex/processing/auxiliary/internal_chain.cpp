// The internal auxiliary chain: its parameters and its order.
//
// The statistics file is deleted on every run and exists afterwards only when
// dumps are on; it holds the molar-weight line of the median shift. The
// abort state is checked between stages, so an aborted job stops within one
// stage (the image is left partly processed, as after an aborted standard
// run).
#include "processing/auxiliary/internal_chain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/exact_math.h"
#include "platform/paths.h"
#include "processing/final_contrast.h"

namespace kordex::auxiliary {
namespace {

using platform::Field;
using A = AuxChainParams;

// Each row ties a profile key to a field of AuxChainParams. ReadKeys applies the rows to the
// struct, and AuxChainKeys hands out this same table, so a row added here is both read and listed.
constexpr platform::KeyRow<A> kAuxChainRows[] = {
    {"HistTrunkDark0", Field<&A::histTrunkDark0>(), "first truncation: dark per cent"},
    {"HistTrunkLight0", Field<&A::histTrunkLight0>(), "first truncation: light per cent"},
    {"DespeckleThreshold", Field<&A::despeckleThreshold>(), "5x5 despeckle threshold; 0 or less = off"},
    {"MedianShift", Field<&A::medianShift>(),
     "median shift factor weighted by the molar estimate; 0 = off, negative = fixed factor"},
    {"DirSmoohRad", Field<&A::dirSmoothRad>(), "directional smoothing radius, up to 11; 0 = off (the key lacks a t)"},
    {"DirSmoothWeight", Field<&A::dirSmoothWeight>(), "directional smoothing weight; 0 = off"},
    {"AFUMaskR1", Field<&A::afuMaskR1>(), "adaptive unsharp mask: contour radius; 0 or less = off"},
    {"AFUMaskR3", Field<&A::afuMaskR3>(), "adaptive unsharp mask: first blur radius; 0 or less = off"},
    {"AFUMaskR4", Field<&A::afuMaskR4>(), "adaptive unsharp mask: second blur radius"},
    {"AFUMaskW3", Field<&A::afuMaskW3>(), "adaptive unsharp mask: first weight; 0 or less = off"},
    {"AFUMaskW4", Field<&A::afuMaskW4>(), "adaptive unsharp mask: second weight; 0 or less: no second blur"},
    {"HistEqThreshold", Field<&A::histEqThreshold>(), "histogram equalisation strength; 0 or less = off"},
    {"UnsharpMaskRadius", Field<&A::unsharpMaskRadius>(), "plain unsharp mask radius; 0 or less = off"},
    {"UnsharpMaskWeight", Field<&A::unsharpMaskWeight>(), "plain unsharp mask weight; 0 or less = off"},
    {"HistTrunkDark", Field<&A::histTrunkDark>(), "final truncation: dark per cent"},
    {"HistTrunkLight", Field<&A::histTrunkLight>(), "final truncation: light per cent"},
    {"Gamma", Field<&A::gamma>(), "gamma in per cent above 1; 0 = off"},
};

// Closes the statistics file on every way out of the chain.
struct StatisticsFile {
    std::FILE* file = nullptr;
    ~StatisticsFile()
    {
        // The file stays null when dumps are off or when fopen fails, so the destructor has
        // nothing to close in those cases.
        if (file) std::fclose(file);
    }
};

}  // namespace

std::span<const platform::KeyRow<AuxChainParams>> AuxChainKeys()
{
    // The table has static storage, so the span stays valid for the whole program.
    return kAuxChainRows;
}

void ReadAuxChainParams(platform::ProfileFile& p, AuxChainParams& a)
{
    platform::ReadKeys(p, kAuxChainRows, a);
}

StageResult FinalRescale(const StageContext& ctx)
{
    // The minimum and maximum are taken before any row is rewritten, so every band scales with the
    // same mn and scale.
    const auto [lo, hi] = std::minmax_element(ctx.image, ctx.image + ctx.Pixels());
    const int mn = *lo, mx = *hi;
    // A range of 10 or less, for example mn 50 and mx 60, leaves the image as it is.
    if (mn + 10 >= mx) return kStageSkipped;
    const double scale = 4095.0 / (mx - mn);
    ForRows(ctx, 0, ctx.height - 1, [&](int y) {
        std::int16_t* row = ctx.image + static_cast<std::size_t>(y) * ctx.width;
        // With mn 100 and mx 2100, scale is 2.0475. Pixel 600 becomes near(1023.75) = 1024, mn
        // becomes 0 and mx becomes 4095.
        for (int x = 0; x < ctx.width; ++x) row[x] = static_cast<std::int16_t>(platform::Near(scale * (row[x] - mn)));
    });
    return kStageDone;
}

StageResult RunInternalChain(const StageContext& ctx, const AuxChainParams& p, const ChainOutput& output)
{
    // This is declared first so that every early return from an abort still closes the file.
    StatisticsFile stats;
    if (!output.statisticsPath.empty()) {
        // Removing the file on every run means a file left by an earlier dump run never survives a
        // run without dumps.
        platform::RemoveFile(output.statisticsPath);
        if (output.dumps) stats.file = std::fopen(output.statisticsPath.c_str(), "w");
    }
    const std::size_t n = ctx.Pixels();
    // Samples are clamped to 0..4095 and then inverted: 1000 becomes 3095, 5000 becomes 0, and the
    // driver's outline fill of -32767 becomes 4095.
    for (std::size_t i = 0; i < n; ++i) ctx.image[i] = static_cast<std::int16_t>(4095 - std::clamp<int>(ctx.image[i], 0, 4095));
    if (p.histTrunkDark0 > 0 || p.histTrunkLight0 > 0) Truncation(ctx, p.histTrunkDark0, p.histTrunkLight0);
    const int mn = *std::min_element(ctx.image, ctx.image + n);
    // Subtracting the minimum makes it 0; a minimum of 12 lowers every pixel by 12.
    for (std::size_t i = 0; i < n; ++i) ctx.image[i] = static_cast<std::int16_t>(ctx.image[i] - mn);
    ctx.Dump("1normal.raw", ctx.image);
    if (ctx.Aborted()) return kStageSkipped;

    if (p.despeckleThreshold > 0) WindowDespeckle(ctx, p.despeckleThreshold);
    ctx.Dump("2normal.raw", ctx.image);
    if (ctx.Aborted()) return kStageSkipped;

    // This is computed once because the same smoothing runs twice, before the median shift and
    // again after the plain unsharp mask.
    const bool directional = p.dirSmoothRad > 0 && p.dirSmoothWeight != 0;
    if (directional) DirectionalSmoothing(ctx, p.dirSmoothRad, p.dirSmoothWeight);
    if (ctx.Aborted()) return kStageSkipped;
    // A negative factor also runs this stage. The two median dumps are written only when it runs.
    if (p.medianShift != 0) {
        ctx.Dump("3median0.raw", ctx.image);
        MolarMedianShift(ctx, p.medianShift, stats.file);
        ctx.Dump("4median1.raw", ctx.image);
    }
    if (ctx.Aborted()) return kStageSkipped;

    // Only r1, r3 and w3 gate the stage; r4 and w4 are passed through unchecked.
    if (p.afuMaskR1 > 0 && p.afuMaskR3 > 0 && p.afuMaskW3 > 0)
        AdaptiveUnsharpMask(ctx, p.afuMaskR1, p.afuMaskR3, p.afuMaskR4, p.afuMaskW3, p.afuMaskW4);
    // The dump is written whether or not the mask ran.
    ctx.Dump("5aunsharp.raw", ctx.image);
    if (ctx.Aborted()) return kStageSkipped;

    if (p.unsharpMaskRadius > 0 && p.unsharpMaskWeight > 0) PlainUnsharpMask(ctx, p.unsharpMaskRadius, p.unsharpMaskWeight);
    if (directional) DirectionalSmoothing(ctx, p.dirSmoothRad, p.dirSmoothWeight);
    if (ctx.Aborted()) return kStageSkipped;

    // Its fault codes (too few levels or pixels) only leave it out.
    if (p.histEqThreshold > 0) HistogramEqualisation(ctx, p.histEqThreshold, 0.0, 99.0);
    if (p.histTrunkDark > 0 || p.histTrunkLight > 0) Truncation(ctx, p.histTrunkDark, p.histTrunkLight);
    ctx.Dump("6histtrunk.raw", ctx.image);
    if (p.gamma != 0) GammaCurve(ctx, p.gamma);
    if (stats.file) {
        // Resetting the pointer after the explicit close keeps the destructor from closing the
        // file a second time.
        std::fclose(stats.file);
        stats.file = nullptr;
    }
    if (ctx.Aborted()) return kStageSkipped;
    // The result is ignored, so a flat image is left unscaled and the chain still reports
    // kStageDone.
    FinalRescale(ctx);
    return kStageDone;
}

}  // namespace kordex::auxiliary
