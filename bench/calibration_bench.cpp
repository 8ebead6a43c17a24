// The calibration chain on a full 910 x 688 frame of the virtual sensor's
// model: offset (dark frame subtraction, shift, clip), gain with four points
// (piecewise linear and Lagrange), bad-pixel correction of a map of the
// model's stuck pixels (0.5 %) and weak column (also with the auxiliary
// despeckle, which marks the whole frame on one thread before the bands
// correct it), and the standalone despeckle -- each step alone and the whole
// chain, with 1 and 2 band threads (the argument). Steps read their calibration files as they do
// in a run (from the page cache after the first iteration); the frame is
// restored outside the timed region.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "calibration/chain/bad_pixel_map.h"
#include "calibration/chain/calibration_step.h"
#include "calibration/chain/despeckle_step.h"
#include "calibration/chain/gain_step.h"
#include "calibration/chain/offset_step.h"
#include "support/synthetic_image.h"

namespace {

constexpr int kWidth = 910;
constexpr int kHeight = 688;
constexpr std::size_t kPixels = static_cast<std::size_t>(kWidth) * kHeight;

void WriteFrame(const std::string& path, const std::vector<std::int16_t>& pixels)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size() * 2));
}

// A calibration directory with "dark.raw", four gain points, "BPM.raw", and a
// raw frame that needs all of them, all from one virtual sensor: the frames
// share its offset and gain pattern, stuck pixels and weak column.
struct Scene {
    Scene()
    {
        dir = (std::filesystem::temp_directory_path() / "kordex_calibration_bench").string() + "/";
        std::filesystem::create_directories(dir);
        kordex::VirtualSensorSettings sensor;
        sensor.phantom = false;
        sensor.badPixels = static_cast<int>(kPixels / 200);
        const std::vector<std::int16_t> dark = test_support::SensorLevels(kWidth, kHeight, false, 0, sensor);
        WriteFrame(dir + "dark.raw", dark);
        const int levels[4] = {4000, 8000, 16000, 24000};
        for (int p = 0; p < 4; ++p) {
            // Offset-corrected flat fields at the exposure each level stands
            // for, slightly non-linear.
            kordex::VirtualSensorSettings flat = sensor;
            flat.exposure = static_cast<int>(levels[p] / 8.0 * (1.0 - levels[p] / 200000.0));
            std::vector<std::int16_t> point = test_support::SensorLevels(kWidth, kHeight, true, 1 + p, flat);
            for (std::size_t i = 0; i < kPixels; ++i) point[i] = static_cast<std::int16_t>(point[i] - dark[i]);
            char name[32];
            std::snprintf(name, sizeof name, "A%2.2d_%5.5d.raw", p, levels[p]);
            WriteFrame(dir + name, point);
        }
        // Stuck pixels read full scale or zero in every frame.
        std::vector<std::int16_t> map(kPixels, 0);
        for (std::size_t i = 0; i < kPixels; ++i)
            if (dark[i] <= 0 || dark[i] >= 4095 || static_cast<int>(i % kWidth) == sensor.badColumn) map[i] = 255;
        WriteFrame(dir + "BPM.raw", map);

        kordex::VirtualSensorSettings shot = sensor;
        shot.phantom = true;
        raw = test_support::SensorLevels(kWidth, kHeight, true, 5, shot);
        for (int y = 100; y < 140; ++y) raw[static_cast<std::size_t>(y) * kWidth + 455] += 600;  // a short hot column
    }
    ~Scene() { std::filesystem::remove_all(dir); }

    std::string dir;
    std::vector<std::int16_t> raw;
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

struct Chain {
    explicit Chain(int threads, bool lagrange)
    {
        frame = TheScene().raw;
        settings.calLagrange = lagrange ? 1 : 0;
        settings.calNegPixCompensation = 1;
        ctx.frame = frame.data();
        ctx.width = kWidth;
        ctx.height = kHeight;
        ctx.settings = &settings;
        ctx.threads = threads;
        ctx.abortWord = &abortWord;
        ctx.calibrationDir = TheScene().dir;
    }
    void Restore(const std::vector<std::int16_t>& from) { std::copy(from.begin(), from.end(), frame.begin()); }

    kordex::LibrarySettings settings;
    std::vector<std::int16_t> frame;
    std::int32_t abortWord = 0;
    kordex::StepContext ctx;
};

enum Step { kOffset, kGain, kBadPixels, kBadPixelsAux, kDespeckle };

// The frame as the step finds it in a run: the steps before it applied.
std::vector<std::int16_t> InputOf(Step step, bool lagrange)
{
    Chain c(2, lagrange);
    if (step > kOffset) kordex::RunOffsetStep(c.ctx, true);
    if (step > kGain) kordex::RunGainStep(c.ctx);
    if (step > kBadPixelsAux) kordex::RunBadPixelStep(c.ctx);
    return c.frame;
}

template <Step step, bool lagrange>
void BM_Step(benchmark::State& state)
{
    Chain c(static_cast<int>(state.range(0)), lagrange);
    if (step == kBadPixelsAux) c.settings.deSpeckle.bpmEnable = 1;
    const std::vector<std::int16_t> input = InputOf(step, lagrange);
    for (auto _ : state) {
        state.PauseTiming();
        c.Restore(input);
        state.ResumeTiming();
        int result = 0;
        switch (step) {
        case kOffset: result = kordex::RunOffsetStep(c.ctx, true); break;
        case kGain: result = kordex::RunGainStep(c.ctx); break;
        case kBadPixels:
        case kBadPixelsAux: result = kordex::RunBadPixelStep(c.ctx); break;
        case kDespeckle: result = kordex::RunDespeckleStep(c.ctx); break;
        }
        benchmark::DoNotOptimize(result);
    }
    state.counters["Mpix/s"] = benchmark::Counter(static_cast<double>(kPixels) * state.iterations() / 1e6,
                                                  benchmark::Counter::kIsRate);
}

template <bool lagrange>
void BM_Chain(benchmark::State& state)
{
    Chain c(static_cast<int>(state.range(0)), lagrange);
    for (auto _ : state) {
        state.PauseTiming();
        c.Restore(TheScene().raw);
        state.ResumeTiming();
        kordex::RunOffsetStep(c.ctx, true);
        kordex::RunGainStep(c.ctx);
        kordex::RunBadPixelStep(c.ctx);
        kordex::RunDespeckleStep(c.ctx);
        benchmark::DoNotOptimize(c.frame.data());
    }
}

#define KORDEX_STEP(name, ...) \
    BENCHMARK_TEMPLATE(BM_Step, __VA_ARGS__)->Name(name)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()

KORDEX_STEP("Offset", kOffset, false);
KORDEX_STEP("GainLinear", kGain, false);
KORDEX_STEP("GainLagrange", kGain, true);
KORDEX_STEP("BadPixels", kBadPixels, false);
KORDEX_STEP("BadPixelsAuxDespeckle", kBadPixelsAux, false);
KORDEX_STEP("Despeckle", kDespeckle, false);
BENCHMARK_TEMPLATE(BM_Chain, false)->Name("ChainLinear")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Chain, true)->Name("ChainLagrange")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
