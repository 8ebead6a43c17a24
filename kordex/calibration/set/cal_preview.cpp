// The gain chart's curves.
#include "calibration/set/cal_preview.h"

#include <cstdlib>
#include <string>

#include "calibration/chain/gain_curves.h"
#include "platform/exact_math.h"
#include "platform/text.h"

namespace kordex {
namespace {

// Computes the gain chart's data. LoadGainChart fills a temporary StepContext, with an abort word
// of its own that starts at 0, so that LoadGainPoints can run outside a calibration job.
// GainChartCurveAt collects one pixel's values across the loaded point frames, spreads 40 inputs
// over 0..gamut, and evaluates the set's own gain function at each of them through Sample, which
// calls the chosen curve type's static At once per input.
template <typename Curve>
void Sample(const GainCurveInput& in, int x, GainChartCurve* curve)
{
    for (int i = 0; i < kChartSamples; ++i) curve->output[static_cast<std::size_t>(i)] = Curve::At(in, x, curve->input[static_cast<std::size_t>(i)]);
}

}  // namespace

// strtol reads only the leading number, so "2000 px" gives 2000. Values above 65535 are limited to
// 65535.
int ChartGamutOf(std::string_view typed)
{
    const std::string text(platform::Trim(typed));
    const char* begin = text.c_str();
    char* end = nullptr;
    const long value = std::strtol(begin, &end, 10);
    if (end == begin) return kDefaultChartGamut;
    if (value < kMinChartGamut) return kMinChartGamut;
    return value > 65535 ? 65535 : static_cast<int>(value);
}

std::array<std::pair<int, int>, 3> DefaultChartPixels(int width, int height)
{
    return {std::pair{width / 4, height / 4}, std::pair{width / 2, height / 2}, std::pair{width * 3 / 4, height * 3 / 4}};
}

// The loader runs with the settings' thread count, and its result, message and the set's count
// decide the title.
int LoadGainChart(const CalibrationSetContext& ctx, GainPointSet* set, std::string* title, std::string* message)
{
    std::int32_t abortWord = 0;
    StepContext step;
    step.width = ctx.width;
    step.height = ctx.height;
    step.settings = ctx.settings;
    step.threads = ctx.settings->numParallelThreads;
    step.abortWord = &abortWord;
    step.calibrationDir = ctx.calibrationDir;
    step.log = ctx.log;
    step.messages = ctx.messages;
    const int loaded = LoadGainPoints(step, set, message);
    *title = set->count > 0 ? platform::Format("Gain calibration by %d points", set->count) : "No gain calibration data";
    return loaded;
}

GainChartCurve GainChartCurveAt(const GainPointSet& set, int width, int x, int y, int gamut)
{
    GainChartCurve curve;
    curve.x = x;
    curve.y = y;
    const std::int16_t* rows[kMaxGainPoints];
    const std::ptrdiff_t rowStart = static_cast<std::ptrdiff_t>(y) * width;
    for (int i = 0; i < set.count; ++i) {
        rows[i] = set.frames[static_cast<std::size_t>(i)].get() + rowStart;
        curve.points.emplace_back(rows[i][x], set.levels[static_cast<std::size_t>(i)]);
    }
    // With gamut 4096, input i is i * 4096 / 39 rounded, so i 1 gives 105 and i 39 gives 4096.
    for (int i = 0; i < kChartSamples; ++i)
        curve.input[static_cast<std::size_t>(i)] = platform::Near(static_cast<double>(i) * gamut / (kChartSamples - 1));
    // With no points, the curve keeps its inputs, has no markers and leaves all outputs 0.
    if (set.count <= 0) return curve;
    const GainCurveInput in{rows, set.levels.data(), set.count};
    switch (set.function) {
    case GainFunction::SinglePoint: Sample<GainSinglePointCurve>(in, x, &curve); break;
    case GainFunction::PiecewiseLinear: Sample<GainPiecewiseLinearCurve>(in, x, &curve); break;
    case GainFunction::Lagrange: Sample<GainLagrangeCurve>(in, x, &curve); break;
    }
    return curve;
}

}  // namespace kordex
