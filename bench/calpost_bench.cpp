// PostPrc on a full-size image (688 x 910) with the defaults of the Calpost
// processing modes: the whole call through libcalpost.so, each step on its
// own, and the Laplacian pyramid build next to OpenCV's pyrDown / pyrUp on
// the same doubles.
//
// Each step benchmark runs the earlier steps once in set-up and then times
// the step on a fresh copy of their result (the copy itself is not timed).
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <vector>

#include "calpost.h"
#include "calpost/cross_median.h"
#include "calpost/detail_mask.h"
#include "calpost/grey_window.h"
#include "calpost/laplacian_pyramid.h"
#include "calpost/local_equalisation.h"
#include "calpost/noise_replacement.h"
#include "calpost/post_prc.h"
#include "calpost/post_prc_params.h"
#include "calpost/tone_curve.h"
#include "support/synthetic_image.h"

namespace {

// Both the phantom and the final output buffer use these sizes: 688 columns by 910 rows.
constexpr int kW = 688;
constexpr int kH = 910;
// Every step benchmark and the one-time chain in StagesOnce read their parameters from this single
// default-constructed set, so a timed step gets the same values it received when its input was
// produced.
const calpost::PostPrcParams kDefaults;

// An intraoral-like frame: smooth background, two teeth with pulp, a bright
// band of open field, noise of about 15 grey levels and 0.05 % hot pixels.
const std::vector<std::uint16_t>& Phantom()
{
    // Built once on first use; the fixed seed 12345 and hot-pixel fraction 0.0005 give every run
    // and every benchmark the same pixels.
    static const std::vector<std::uint16_t> image = test_support::TwoTeethPhantom(kW, kH, 12345, 0.0005);
    return image;
}

// The working image after each step, computed once.
struct Stages {
    // Each member holds the image after the step it is named for; every step runs on a copy of the
    // previous member, so earlier stages keep their values.
    calpost::Image loaded, windowed, toned, crossed, replaced1, replaced2, contrasted, equalised;
    // mask1 comes from toned with detailFactor, while mask2 and mask3 come from crossed and
    // replaced1 with five times detailFactor.
    calpost::DetailMask mask1, mask2, mask3;
};

const Stages& StagesOnce()
{
    // The whole chain runs once, on the first call, and C++ static initialisation makes that call
    // thread-safe; the step benchmarks call StagesOnce before their timing loop, so this set-up is
    // never timed.
    static const Stages stages = [] {
        const calpost::PostPrcParams& p = kDefaults;
        // The median window is converted to int once and used by both replace passes.
        const int n = static_cast<int>(p.medianWindow);
        Stages s;
        calpost::LoadFlipped(Phantom().data(), kW, kH, s.loaded);
        s.windowed = s.loaded;
        calpost::InvertAndWindow(s.windowed, p.windowLow, p.windowHigh);
        s.toned = s.windowed;
        calpost::ApplyToneCurve(s.toned, p.toneBreakX, p.toneBreakY);
        calpost::MakeDetailMask(s.toned, p.detailFactor, s.mask1);
        s.crossed = s.toned;
        calpost::CrossMedian(s.crossed, s.mask1.mask);
        calpost::MakeDetailMask(s.crossed, 5 * p.detailFactor, s.mask2);
        s.replaced1 = s.crossed;
        calpost::NoiseRelativeReplace(s.replaced1, s.mask2, n, p.replacePercent);
        calpost::MakeDetailMask(s.replaced1, 5 * p.detailFactor, s.mask3);
        // The replace pass runs twice, and each run uses a mask recomputed from the result of the
        // one before.
        s.replaced2 = s.replaced1;
        calpost::NoiseRelativeReplace(s.replaced2, s.mask3, n, p.replacePercent);
        s.contrasted = s.replaced2;
        calpost::MultiScaleContrast(s.contrasted, static_cast<int>(p.pyramidLevels), p.coefficientRange,
                                    p.coefficientExponent, p.coefficientKnee, p.gains);
        s.equalised = s.contrasted;
        calpost::LocalEqualise(s.equalised, static_cast<int>(p.greyLevels), p.clipFactor,
                               static_cast<int>(p.tilesAcross), static_cast<int>(p.tilesDown));
        return s;
    }();
    return stages;
}

void BM_PostPrc_Total(benchmark::State& state)
{
    const auto& image = Phantom();
    for (auto _ : state) {
        // The output is freed inside the loop, so allocating and freeing the result buffer count
        // in the total time.
        std::uint16_t* out = calpost::CallPostPrc(&PostPrc, image.data(), kW, kH, kDefaults);
        benchmark::DoNotOptimize(out);
        CalpostFree(out);
    }
}
BENCHMARK(BM_PostPrc_Total)->Unit(benchmark::kMillisecond);

// Times step on a copy of input made outside the timing.
template <typename Step>
void TimeStep(benchmark::State& state, const calpost::Image& input, Step step)
{
    // The buffer lives across iterations, so the untimed assignment can reuse its storage instead
    // of reallocating it.
    calpost::Image work;
    for (auto _ : state) {
        state.PauseTiming();
        work = input;
        state.ResumeTiming();
        step(work);
        // This makes the compiler treat the writes to work as observed, so the step cannot be
        // optimised away.
        benchmark::ClobberMemory();
    }
}

void BM_Step01_LoadAndFlip(benchmark::State& state)
{
    // This step reads the raw phantom rather than an Image, so it does not use TimeStep; image is
    // overwritten on every pass.
    calpost::Image image;
    for (auto _ : state) {
        calpost::LoadFlipped(Phantom().data(), kW, kH, image);
        benchmark::ClobberMemory();
    }
}
void BM_Step03_InvertAndWindow(benchmark::State& state)
{
    TimeStep(state, StagesOnce().loaded,
             [](calpost::Image& im) { calpost::InvertAndWindow(im, kDefaults.windowLow, kDefaults.windowHigh); });
}
void BM_Step04_ToneCurve(benchmark::State& state)
{
    TimeStep(state, StagesOnce().windowed,
             [](calpost::Image& im) { calpost::ApplyToneCurve(im, kDefaults.toneBreakX, kDefaults.toneBreakY); });
}
void BM_Step05_DetailMask(benchmark::State& state)
{
    // The mask outlives the lambda, which captures it by reference, so its storage is reused
    // across iterations.
    calpost::DetailMask mask;
    TimeStep(state, StagesOnce().toned,
             [&](calpost::Image& im) { calpost::MakeDetailMask(im, kDefaults.detailFactor, mask); });
}
void BM_Step06_CrossMedian(benchmark::State& state)
{
    // This uses mask1, which was computed from toned, matching the order of the chain.
    TimeStep(state, StagesOnce().toned, [](calpost::Image& im) { calpost::CrossMedian(im, StagesOnce().mask1.mask); });
}
void BM_Step08_NoiseRelativeReplace(benchmark::State& state)
{
    TimeStep(state, StagesOnce().crossed, [](calpost::Image& im) {
        // This times only the first of the two replace passes: the input is crossed and the mask
        // is mask2, as for replaced1.
        calpost::NoiseRelativeReplace(im, StagesOnce().mask2, static_cast<int>(kDefaults.medianWindow),
                                      kDefaults.replacePercent);
    });
}
void BM_Step11_MultiScaleContrast(benchmark::State& state)
{
    // The input is replaced2, the result of the second replace pass, which is what the chain
    // passes to this step.
    TimeStep(state, StagesOnce().replaced2, [](calpost::Image& im) {
        calpost::MultiScaleContrast(im, static_cast<int>(kDefaults.pyramidLevels), kDefaults.coefficientRange,
                                    kDefaults.coefficientExponent, kDefaults.coefficientKnee, kDefaults.gains);
    });
}
void BM_Step12_LocalEqualise(benchmark::State& state)
{
    TimeStep(state, StagesOnce().contrasted, [](calpost::Image& im) {
        calpost::LocalEqualise(im, static_cast<int>(kDefaults.greyLevels), kDefaults.clipFactor,
                               static_cast<int>(kDefaults.tilesAcross), static_cast<int>(kDefaults.tilesDown));
    });
}
void BM_Step13_Finish(benchmark::State& state)
{
    // The 16-bit output is allocated once; FinishInto writes into it on every pass.
    std::vector<std::uint16_t> out(static_cast<std::size_t>(kW) * kH);
    TimeStep(state, StagesOnce().equalised, [&](calpost::Image& im) { calpost::FinishInto(im, out.data()); });
}
BENCHMARK(BM_Step01_LoadAndFlip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Step03_InvertAndWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Step04_ToneCurve)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Step05_DetailMask)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Step06_CrossMedian)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Step08_NoiseRelativeReplace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Step11_MultiScaleContrast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Step12_LocalEqualise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Step13_Finish)->Unit(benchmark::kMillisecond);

// The pyramid build of the multi-scale step (4 levels): Gaussian levels by
// reduction and Laplacian levels by expansion and subtraction.
const calpost::Image& PyramidInput()
{
    // The pyramid benchmarks use the same image that MultiScaleContrast receives in the chain.
    return StagesOnce().replaced2;
}

void BM_PyramidBuild_Ours(benchmark::State& state)
{
    calpost::LaplacianPyramid pyramid;
    const int levels = static_cast<int>(kDefaults.pyramidLevels);
    for (auto _ : state) {
        // The pyramid object is reused, so its level buffers can carry over from one iteration to
        // the next.
        calpost::BuildLaplacianPyramid(PyramidInput(), levels, pyramid);
        benchmark::ClobberMemory();
    }
}

// OpenCV runs its pyramid functions on its own thread pool; state.range(0)
// is the number of threads it may use (0 = its default), ours runs on one.
void BM_PyramidBuild_OpenCV(benchmark::State& state)
{
    // setNumThreads changes OpenCV's setting for the whole process, so the previous count is saved
    // here and restored at the end; otherwise later benchmarks would run with a changed pool.
    const int previousThreads = cv::getNumThreads();
    if (state.range(0) > 0) cv::setNumThreads(static_cast<int>(state.range(0)));
    const calpost::Image& in = PyramidInput();
    // The Mat header wraps replaced2's doubles without copying them; the const_cast only satisfies
    // the constructor, because the loop clones the data before anything writes to it.
    const cv::Mat image(in.height, in.width, CV_64F, const_cast<double*>(in.values.data()));
    const int levels = static_cast<int>(kDefaults.pyramidLevels);
    // Level 0 of gaussian is the full image, so there is one more Gaussian level than Laplacian
    // levels: with 4 levels, 5 and 4.
    std::vector<cv::Mat> gaussian(static_cast<std::size_t>(levels) + 1), laplacian(static_cast<std::size_t>(levels));
    cv::Mat up;
    for (auto _ : state) {
        // The clone runs inside the timed loop, so the OpenCV time includes one full-image copy
        // per iteration.
        gaussian[0] = image.clone();
        for (int j = 0; j < levels; ++j) cv::pyrDown(gaussian[j], gaussian[j + 1]);
        for (int j = 0; j < levels; ++j) {
            // Passing the finer level's size keeps odd dimensions consistent with what subtract
            // needs: 455 rows reduce to 228, and a default pyrUp would return 456 rather than 455.
            cv::pyrUp(gaussian[j + 1], up, gaussian[j].size());
            cv::subtract(gaussian[j], up, laplacian[j]);
        }
        benchmark::ClobberMemory();
    }
    cv::setNumThreads(previousThreads);
}
BENCHMARK(BM_PyramidBuild_Ours)->Unit(benchmark::kMillisecond);
// Each build is measured twice: once with OpenCV limited to one thread and once with its default
// thread count.
BENCHMARK(BM_PyramidBuild_OpenCV)->Arg(1)->Arg(0)->ArgName("cv_threads")->Unit(benchmark::kMillisecond);

// One reduction and one expansion of the full-size image.
void BM_Reduce_Ours(benchmark::State& state)
{
    calpost::Image coarse;
    for (auto _ : state) {
        calpost::Reduce(PyramidInput(), coarse);
        benchmark::ClobberMemory();
    }
}
void BM_Reduce_OpenCV_pyrDown(benchmark::State& state)
{
    const calpost::Image& in = PyramidInput();
    const cv::Mat image(in.height, in.width, CV_64F, const_cast<double*>(in.values.data()));
    cv::Mat coarse;
    for (auto _ : state) {
        // For 688 x 910, pyrDown produces 344 x 455, rounding odd dimensions up.
        cv::pyrDown(image, coarse);
        benchmark::ClobberMemory();
    }
}
void BM_Expand_Ours(benchmark::State& state)
{
    calpost::Image coarse, fine;
    // The coarse image is built once outside the loop, so only the expansion back to kW x kH is
    // timed.
    calpost::Reduce(PyramidInput(), coarse);
    for (auto _ : state) {
        calpost::Expand(coarse, kW, kH, fine);
        benchmark::ClobberMemory();
    }
}
void BM_Expand_OpenCV_pyrUp(benchmark::State& state)
{
    const calpost::Image& in = PyramidInput();
    const cv::Mat image(in.height, in.width, CV_64F, const_cast<double*>(in.values.data()));
    cv::Mat coarse, fine;
    cv::pyrDown(image, coarse);
    for (auto _ : state) {
        // An explicit size is needed here as well, because 455 rows of the coarse image would
        // otherwise expand to 910 only by chance; the explicit size makes the output always match
        // the input.
        cv::pyrUp(coarse, fine, image.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Reduce_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reduce_OpenCV_pyrDown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Expand_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Expand_OpenCV_pyrUp)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
