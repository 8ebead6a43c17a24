// Toneforge on a calibrated 688 x 910 image of the intraoral phantom with
// the sample enhancement mode (the [IP501] values of config/kordex.ini):
// every stage of OnPostProcess on the image as that stage receives it, the
// whole call, and the local contrast stage against OpenCV's CLAHE on the same
// image with the same tile grid.
//
// Stage timings copy their input image back before every iteration with the
// timer paused, so they measure the stage alone. "threads" is the number of
// row bands (SetThreadCount); OpenCV runs with its own default threading.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "conversions.h"
#include "stages.h"
#include "support/synthetic_image.h"
#include "toneforge.h"

namespace {

// Every stage call, the fixture's buffers and the OpenCV matrices take their size from these two;
// the frame holds 688 × 910 = 626,080 pixels, the item count each iteration reports.
constexpr int kWidth = 688;
constexpr int kHeight = 910;

// The sample mode [IP501].
const char* const kSampleSection = "[IP501]\nCaption=Toneforge intraoral standard\n"
                                   "m_ABCGS_cH=6\nm_ABCGS_cL=6\nm_ALCH=0.01\nm_ALCL=0.01\nm_ALS1=0.06\n"
                                   "m_AUMKS=5\nm_AUMTH=0.3\nm_AUMWH=2.0\nm_AUMWL=1.0\nm_CLCX=3\nm_CLSL=1.3\nm_CLCY=3\n"
                                   "m_CSDSW=0\nm_ERCH=0.005\nm_ERCL=0.002\nm_ERGA=0.4\nm_FFSF_Msize=5\n"
                                   "m_FFSF_sigma=0.02\nm_FFSF_skip=1\nm_FGB_sig=3\nm_M_expoHi=2\nm_M_expoLo=2\n"
                                   "m_m_split=0.5\nm_MFGBsig=41\nm_Test_S1=0.05\nm_FinalGamma=0\nm_DummyY=770\n";

// The virtual sensor's intraoral phantom as a calibrated 12-bit image.
std::vector<std::uint16_t> IntraoralFrame(int width, int height)
{
    const std::vector<std::int16_t> image = test_support::IntraoralImage(width, height);
    // The phantom arrives as signed 16-bit samples, and the range constructor converts each one to
    // the unsigned type that OnPostProcess takes.
    return std::vector<std::uint16_t>(image.begin(), image.end());
}

// The frame, the sample parameters, and the working image as each stage
// receives it.
struct Fixture {
    std::vector<std::uint16_t> frame = IntraoralFrame(kWidth, kHeight);
    _tagIMG_PARAM_IntraOral param {};
    // Path of the temporary settings file holding kSampleSection; it stays empty when mkstemp
    // fails, and the destructor then removes nothing.
    std::string iniPath;
    // Each before-vector is the output of the preceding stage, so beforeBlur is the scaled image
    // after exposure recognition and beforeFinal is the local contrast stage's output.
    std::vector<double> scaled, beforeBlur, beforeMoroney, beforeMask, beforeLocal, beforeFinal;
    toneforge::TileGeometry tiles;
    std::array<double, 512> weights {};

    Fixture()
    {
        // mkstemp replaces the trailing XXXXXX in place and creates the file, so it needs the
        // string's own writable buffer rather than a copy.
        std::string pattern = (std::filesystem::temp_directory_path() / "toneforge_bench_XXXXXX").string();
        char* path = pattern.data();
        const int fd = mkstemp(path);
        if (fd >= 0) {
            const std::string text = kSampleSection;
            // A short write is only reported on stderr, and setup continues with the file as
            // written.
            if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
                std::fprintf(stderr, "cannot write the sample section\n");
            close(fd);
            iniPath = path;
        }
        toneforge::ReadParameters(iniPath.c_str(), "IP501", param);
        using namespace toneforge;
        const int w = kWidth, h = kHeight;
        weights = LevelWeightTable(param);
        // The tile grid comes from m_CLCX and m_CLCY; the same geometry feeds the local contrast
        // stage and OpenCV's tile grid, so both run on equal tiles.
        tiles = BuildTileGeometry(w, h, param.m_CLCX, param.m_CLCY);
        scaled.assign(frame.begin(), frame.end());
        // The factor is 1.0 here; OpenCvClahe makes the same call with 1023.0 or 255.0 to produce
        // its quantised levels.
        ScalingHKL(scaled.data(), w, h, 1.0);
        // Each stage runs in place on a copy of the previous result, in the order of
        // OnPostProcess, so every vector is what its stage receives there; reordering these lines
        // would time stages on the wrong input.
        beforeBlur = scaled;
        ParaExpoReco_20070201(beforeBlur.data(), w, h, param);
        beforeMoroney = beforeBlur;
        FastGaussianBlurring(beforeMoroney.data(), w, h, TruncSize(param.m_FGB_sig));
        beforeMask = beforeMoroney;
        Moroney(beforeMask.data(), w, h, param);
        beforeLocal = beforeMask;
        FAUMHKL_2(beforeLocal.data(), w, h, TruncSize(param.m_AUMKS), weights.data(), param);
        beforeFinal = beforeLocal;
        // The final stage is not run here, because its output goes to a separate 16-bit buffer and
        // nothing later needs it.
        ParaLocalContrastEnhance(beforeFinal.data(), w, h, tiles, param.m_CLSL);
    }
    ~Fixture()
    {
        if (!iniPath.empty())
            unlink(iniPath.c_str());
    }
};

Fixture& Data()
{
    // Built once, on the first call, by whichever benchmark runs first; every benchmark calls
    // Data() before its timing loop, so this setup run of all stages is never timed.
    static Fixture fixture;
    return fixture;
}

int Threads(const benchmark::State& state)
{
    return static_cast<int>(state.range(0));
}

template <typename Stage> void RunStage(benchmark::State& state, const std::vector<double>& input, Stage stage)
{
    std::vector<double> image(input.size());
    for (auto _ : state) {
        state.PauseTiming();
        image = input;
        state.ResumeTiming();
        // The stage works in place, so without the restore above the second iteration would
        // process the first one's output.
        stage(image.data());
        benchmark::DoNotOptimize(image.data());
    }
    // Items are pixels, so the reported rate is pixels per second, with 626,080 items per
    // iteration for this frame.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
}

void BM_OnPostProcess(benchmark::State& state)
{
    Fixture& d = Data();
    // The enhancer is built and configured outside the loop from the same temporary section as the
    // fixture, so only OnPostProcess is timed.
    ImgProc_IntraOral enhancer;
    enhancer.SetSize(kWidth, kHeight);
    enhancer.Set_ParamTitle(d.iniPath.c_str(), "IP501");
    std::vector<std::uint16_t> output(d.frame.size());
    const int cutCorners = static_cast<int>(state.range(0));
    enhancer.SetThreadCount(static_cast<int>(state.range(1)));
    for (auto _ : state) {
        enhancer.OnPostProcess(d.frame.data(), output.data(), cutCorners);
        benchmark::DoNotOptimize(output.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(d.frame.size()));
}
// There are three runs: cut 0 and cut 1 with one band, and cut 0 with two bands. Real time is
// reported because work on other threads would be missing from the calling thread's CPU time.
BENCHMARK(BM_OnPostProcess)
    ->ArgNames({ "cut", "threads" })
    ->Args({ 0, 1 })
    ->Args({ 1, 1 })
    ->Args({ 0, 2 })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ExposureRecognition(benchmark::State& state)
{
    Fixture& d = Data();
    RunStage(state, d.scaled,
        [&](double* img) { toneforge::ParaExpoReco_20070201(img, kWidth, kHeight, d.param, Threads(state)); });
}
BENCHMARK(BM_ExposureRecognition)->ArgName("threads")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GaussianBlur(benchmark::State& state)
{
    Fixture& d = Data();
    RunStage(state, d.beforeBlur, [&](double* img) {
        toneforge::FastGaussianBlurring(img, kWidth, kHeight, toneforge::TruncSize(d.param.m_FGB_sig), Threads(state));
    });
}
BENCHMARK(BM_GaussianBlur)->ArgName("threads")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Moroney(benchmark::State& state)
{
    Fixture& d = Data();
    RunStage(state, d.beforeMoroney,
        [&](double* img) { toneforge::Moroney(img, kWidth, kHeight, d.param, Threads(state)); });
}
BENCHMARK(BM_Moroney)->ArgName("threads")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AdaptiveUnsharpMask(benchmark::State& state)
{
    Fixture& d = Data();
    RunStage(state, d.beforeMask, [&](double* img) {
        toneforge::FAUMHKL_2(
            img, kWidth, kHeight, toneforge::TruncSize(d.param.m_AUMKS), d.weights.data(), d.param, Threads(state));
    });
}
BENCHMARK(BM_AdaptiveUnsharpMask)->ArgName("threads")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LocalContrast(benchmark::State& state)
{
    Fixture& d = Data();
    RunStage(state, d.beforeLocal, [&](double* img) {
        toneforge::ParaLocalContrastEnhance(img, kWidth, kHeight, d.tiles, d.param.m_CLSL, Threads(state));
    });
    state.counters["tiles"] = d.tiles.nx * d.tiles.ny;
}
BENCHMARK(BM_LocalContrast)->ArgName("threads")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FinalStage(benchmark::State& state)
{
    Fixture& d = Data();
    // The final stage writes its 16-bit result here, outside the restored working image; the
    // buffer is allocated once for all iterations.
    std::vector<std::uint16_t> output(d.frame.size());
    RunStage(state, d.beforeFinal, [&](double* img) {
        toneforge::AdjustBrightContrastGammaSigmoid(img, kWidth, kHeight, d.param, output.data(), Threads(state));
    });
}
BENCHMARK(BM_FinalStage)->ArgName("threads")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// OpenCV's CLAHE on the local contrast stage's input, quantised to the 1024
// levels our stage works with (16-bit) or to 256 levels (8-bit), with the
// same tile grid and clip factor.
void OpenCvClahe(benchmark::State& state, int depth)
{
    Fixture& d = Data();
    std::vector<double> levels = d.beforeLocal;
    toneforge::ScalingHKL(levels.data(), kWidth, kHeight, depth == CV_16U ? 1023.0 : 255.0);
    // The Mat wraps the storage of levels without copying it, so levels must stay alive while
    // source is converted.
    cv::Mat source(kHeight, kWidth, CV_64F, levels.data());
    cv::Mat input;
    // convertTo rounds each value and saturates it to the range of the target depth.
    source.convertTo(input, depth);
    // cv::Size takes width then height, so nx tiles go across and ny go down; m_CLSL serves as
    // OpenCV's clip limit.
    cv::Ptr<cv::CLAHE> clahe = cv::createCLAHE(d.param.m_CLSL, cv::Size(d.tiles.nx, d.tiles.ny));
    cv::Mat output;
    // Only apply is timed; the conversion above runs once, and no restore is needed because apply
    // writes to a separate output.
    for (auto _ : state) {
        clahe->apply(input, output);
        benchmark::DoNotOptimize(output.data);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(levels.size()));
    state.counters["tiles"] = d.tiles.nx * d.tiles.ny;
}
void BM_OpenCvClahe16(benchmark::State& state)
{
    OpenCvClahe(state, CV_16U);
}
void BM_OpenCvClahe8(benchmark::State& state)
{
    OpenCvClahe(state, CV_8U);
}
BENCHMARK(BM_OpenCvClahe16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCvClahe8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
