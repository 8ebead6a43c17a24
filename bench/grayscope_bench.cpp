// Loading and rendering a 3000 x 3000 image of the intraoral phantom in the
// viewer: the file read, the statistics, the grey map into the 8-bit cache,
// and the keeps-black reduction to a 1000 x 1000 screen region. OpenCV's convertScaleAbs on the
// same samples is the peer of the grey map.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "grayscope/view/frame_load.h"
#include "grayscope/view/grey_map.h"
#include "grayscope/view/min_max_reduction.h"
#include "grayscope/view/viewer_image.h"
#include "support/synthetic_image.h"

namespace {

// 3000 x 3000 int16 samples make 9,000,000 pixels, an 18,000,000-byte frame file.
constexpr int kSide = 3000;

const std::vector<std::int16_t>& Samples()
{
    // Built once and shared by the statistics image, the frame file and the OpenCV peer, so all of
    // them see the same samples.
    static const std::vector<std::int16_t> samples = test_support::IntraoralImage(kSide, kSide);
    return samples;
}

const grayscope::ViewerImage& Image()
{
    // The statistics are computed once here; BM_Statistics works on its own copy.
    static const grayscope::ViewerImage image = [] {
        grayscope::ViewerImage i;
        i.width = kSide;
        i.height = kSide;
        i.pixels = Samples();
        grayscope::BuildStatistics(&i);
        return i;
    }();
    return image;
}

const std::string& FramePath()
{
    static const std::string path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "grayscope_bench_XXXXXX").string();
        // mkstemp creates the file and rewrites the XXXXXX in pattern in place, so pattern becomes
        // the real path that main removes at the end.
        const int fd = mkstemp(pattern.data());
        const auto& v = Samples();
        const auto bytes = static_cast<ssize_t>(v.size() * 2);
        // A failed create or short write is only reported; the path is still returned.
        if (fd < 0 || write(fd, v.data(), static_cast<std::size_t>(bytes)) != bytes)
            std::fprintf(stderr, "cannot write the benchmark frame\n");
        if (fd >= 0)
            close(fd);
        return pattern;
    }();
    return path;
}

void BM_LoadFrame(benchmark::State& state)
{
    grayscope::ViewerImage image;
    for (auto _ : state) {
        int w = kSide, h = kSide, error = 0;
        grayscope::LoadFrame(FramePath(), true, &w, &h, &image, &error);
        benchmark::DoNotOptimize(image.pixels.data());
    }
    // The byte rate counts the raw file size, 3000 * 3000 * 2 bytes per iteration.
    state.SetBytesProcessed(state.iterations() * kSide * kSide * 2);
}

void BM_Statistics(benchmark::State& state)
{
    // The benchmark works on a copy so that BuildStatistics never writes to the shared image.
    grayscope::ViewerImage image = Image();
    for (auto _ : state) {
        grayscope::BuildStatistics(&image);
        benchmark::DoNotOptimize(image.median);
    }
}

void BM_GreyMap(benchmark::State& state)
{
    std::vector<std::uint8_t> levels;
    // The first call runs before timing, so the levels buffer is already sized when the loop
    // starts.
    grayscope::MapGrey(Image(), 300, 3900, grayscope::kTopLevelPlain, &levels);
    for (auto _ : state) {
        grayscope::MapGrey(Image(), 300, 3900, grayscope::kTopLevelPlain, &levels);
        benchmark::DoNotOptimize(levels.data());
    }
}

void BM_GreyMap_OpenCV(benchmark::State& state)
{
    cv::Mat src(kSide, kSide, CV_16S, const_cast<std::int16_t*>(Samples().data()));
    cv::Mat dst;
    // With f = 255 / 3600, 300 maps to 0 and 3900 to 255; for example, 2100 gives 127.5, and
    // values outside the window saturate.
    const double f = 255.0 / (3900 - 300);
    for (auto _ : state) {
        src.convertTo(dst, CV_8U, f, -300 * f);
        benchmark::DoNotOptimize(dst.data);
    }
}

void BM_KeepsBlackReduction(benchmark::State& state)
{
    std::vector<std::uint8_t> levels, region, scratch;
    grayscope::MapGrey(Image(), 300, 3900, grayscope::kTopLevelPlain, &levels);
    for (auto _ : state) {
        // The full 3000-pixel square is reduced to 1000 x 1000, three source pixels per screen
        // pixel on each axis; the region and scratch buffers are reused.
        grayscope::ReduceMinMax(levels.data(), kSide, kSide, grayscope::Rect{0, 0, kSide, kSide}, 1000, 1000,
                                grayscope::Reduction::KeepDark, &region, &scratch);
        benchmark::DoNotOptimize(region.data());
    }
}

void BM_LoadAndRender(benchmark::State& state)
{
    grayscope::ViewerImage image;
    std::vector<std::uint8_t> levels;
    for (auto _ : state) {
        int w = kSide, h = kSide, error = 0;
        grayscope::LoadFrame(FramePath(), true, &w, &h, &image, &error);
        // The grey map uses the loaded image's own min and max as its window rather than the fixed
        // 300..3900.
        grayscope::MapGrey(image, image.min, image.max, grayscope::kTopLevelPlain, &levels);
        benchmark::DoNotOptimize(levels.data());
    }
}

}  // namespace

BENCHMARK(BM_LoadFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Statistics)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GreyMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GreyMap_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeepsBlackReduction)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAndRender)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // If no benchmark has run, this call creates the file before removing it.
    std::remove(FramePath().c_str());
    return 0;
}
