// The steps of the PostPrc pipeline on their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "calpost/cross_median.h"
#include "calpost/detail_mask.h"
#include "calpost/grey_window.h"
#include "calpost/laplacian_pyramid.h"
#include "calpost/local_equalisation.h"
#include "calpost/median.h"
#include "calpost/mirror.h"
#include "calpost/noise_replacement.h"
#include "calpost/tone_curve.h"
#include "support/synthetic_image.h"

namespace {

using calpost::Image;

// Reflection about the end samples never repeats the end sample: -1 goes to 1 and 5 (for n = 5)
// goes to 3. -9 reflects once to 9 and again about 4 to 1. With n = 1 every index gives 0.
TEST(CalpostMirror, ReflectsAboutTheEndSamples)
{
    struct Case {
        int index, n, expected;
    };
    const Case cases[] = {
        {-1, 5, 1}, {-2, 5, 2}, {5, 5, 3}, {6, 5, 2}, {-9, 5, 1},  // reflects twice
        {12, 5, 4}, {-3, 1, 0}, {4, 1, 0}, {-1, 2, 1},  {2, 2, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(calpost::Reflect(c.index, c.n), c.expected) << c.index << " in " << c.n;
}

TEST(CalpostMedian, NetworksAndSelectionAgreeWithSorting)
{
    test_support::Lcg noise(3);
    for (const int count : {1, 2, 4, 9, 16, 25, 49}) {
        for (int trial = 0; trial < 200; ++trial) {
            std::vector<double> v(static_cast<std::size_t>(count));
            // Values are whole numbers 0..7, so most trials contain ties.
            for (double& x : v) x = std::floor(noise.Uniform() * 8.0);  // with ties
            std::vector<double> sorted = v;
            std::sort(sorted.begin(), sorted.end());
            // For even counts the expected value is the upper of the two middle elements,
            // sorted[count / 2].
            EXPECT_EQ(calpost::MedianOf(v.data(), count), sorted[static_cast<std::size_t>(count / 2)]);
        }
    }
}

Image Filled(int w, int h, double value)
{
    return Image(w, h, value);
}

TEST(CalpostGreyWindow, LevelsNoBinReachesKeepTheWholeRange)
{
    Image image(16, 16);
    // i % 16 is the column, so each row is the ramp 0, 1/15, ..., 1.
    for (std::size_t i = 0; i < image.Count(); ++i) image.values[i] = (i % 16) / 15.0;
    // Levels of 2.0 exceed every bin, so the window falls back to the full range 0..1.
    const calpost::GreyWindow w = calpost::FindGreyWindow(image, 2.0, 2.0);
    EXPECT_EQ(w.lo, 0.0);
    EXPECT_EQ(w.hi, 1.0);
    const calpost::GreyWindow found = calpost::FindGreyWindow(image, 0.5, 0.5);
    EXPECT_GT(found.lo, 0.0);
    EXPECT_LT(found.hi, 1.0);
}

TEST(CalpostGreyWindow, InvertsAndLeavesAConstantImageAtZero)
{
    Image ramp(8, 1);
    for (int x = 0; x < 8; ++x) ramp.values[static_cast<std::size_t>(x)] = 100.0 * x;
    // Whole-range window: the ramp 0..700 is inverted and scaled, so x maps to (7 - x) / 7.
    calpost::InvertAndWindow(ramp, 2.0, 2.0);  // window 0..1: plain normalisation
    for (int x = 0; x < 8; ++x) EXPECT_DOUBLE_EQ(ramp.values[static_cast<std::size_t>(x)], (7 - x) / 7.0);

    Image flat = Filled(9, 7, 1234.0);
    // A constant image has no range to scale, so every pixel becomes 0.
    calpost::InvertAndWindow(flat, 0.002, 0.005);
    for (const double v : flat.values) ASSERT_EQ(v, 0.0);
}

TEST(CalpostToneCurve, BreakAtZeroLeavesTheImageAlone)
{
    Image image(5, 1);
    image.values = {0.0, 0.1, 0.5, 0.77, 1.0};
    const std::vector<double> before = image.values;
    // A break point of 0 leaves the image unchanged.
    calpost::ApplyToneCurve(image, 0.0, 0.3);
    EXPECT_EQ(image.values, before);
}

TEST(CalpostToneCurve, TableFollowsBothSegments)
{
    // Below the break the slope is 0.05 / 0.2 = 0.25, from 0. From the break the line has slope
    // 0.95 / 0.8 and ends at (1, 1). 4095 * 0.2 = 819.0, so entry 818 is the last on the lower
    // segment.
    const std::vector<double> t = calpost::ToneTable(0.2, 0.05);
    const int breakIndex = static_cast<int>(4095 * 0.2);  // 819
    EXPECT_DOUBLE_EQ(t[0], 0.0);
    EXPECT_DOUBLE_EQ(t[818], 0.25 * 818 / 4095.0);
    EXPECT_DOUBLE_EQ(t[breakIndex], 0.95 / 0.8 * (819 / 4095.0 - 1.0) + 1.0);
    EXPECT_DOUBLE_EQ(t[4095], 1.0);
    // x == 1: the upper segment is the end point only, not 0 * infinity.
    const std::vector<double> full = calpost::ToneTable(1.0, 0.4);
    for (const double v : full) ASSERT_TRUE(std::isfinite(v));
    EXPECT_EQ(full[4095], 1.0);
    EXPECT_DOUBLE_EQ(full[4094], 0.4 * 4094 / 4095.0);
}

// A gentle ramp with one bright outlier: the detail mask flags it and the
// cross median puts the ramp back.
TEST(CalpostImpulseRemoval, CrossMedianRemovesASingleOutlier)
{
    Image image(32, 24);
    // A ramp rising 0.002 per column and 0.001 per row, so neighbours differ by at most 0.002. One
    // pixel jumps to 0.95.
    image.values = test_support::Pattern<double>(32, 24, [](int x, int y) { return 0.3 + 0.002 * x + 0.001 * y; });
    const Image ramp = image;
    image.At(11, 9) = 0.95;

    calpost::DetailMask detail;
    calpost::MakeDetailMask(image, 7.0, detail);
    // A detail threshold of 7.0 still flags the outlier at row 9, column 11.
    EXPECT_EQ(detail.mask[9 * 32 + 11], 1);
    calpost::CrossMedian(image, detail.mask);
    EXPECT_NEAR(image.At(11, 9), ramp.At(11, 9), 0.0011);
    // The cross median changes no pixel by more than one ramp step, so the rest of the ramp
    // survives.
    for (std::size_t i = 0; i < image.Count(); ++i) ASSERT_NEAR(image.values[i], ramp.values[i], 0.0021) << i;
}

TEST(CalpostImpulseRemoval, NoiseRelativeReplacementTakesTheWindowMedian)
{
    for (const int n : {3, 5, 4, 7}) {
        // The seed is reset for each n, so every window size sees the same image. Sizes 4 and 7
        // are tried along with 3 and 5.
        test_support::Lcg noise(5);
        Image image(40, 30);
        for (double& v : image.values) v = 0.5 + 0.003 * noise.Normal();
        image.At(20, 15) = 0.1;
        calpost::DetailMask detail;
        calpost::MakeDetailMask(image, 7.0, detail);
        ASSERT_EQ(detail.mask[15 * 40 + 20], 1);
        calpost::NoiseRelativeReplace(image, detail, n, 15.0);
        // The median of a window of noise around 0.5 (spread 0.003) lands within 0.01 of 0.5.
        EXPECT_NEAR(image.At(20, 15), 0.5, 0.01) << "window " << n;
    }
}

TEST(CalpostImpulseRemoval, WindowsBelowTwoReplaceNothing)
{
    Image image(10, 10, 0.5);
    image.At(4, 4) = 0.9;
    calpost::DetailMask detail;
    calpost::MakeDetailMask(image, 1.0, detail);
    // Window sizes 0 and 1 leave every pixel, including the flagged one, as it was.
    for (const int n : {0, 1}) {
        Image copy = image;
        calpost::NoiseRelativeReplace(copy, detail, n, 15.0);
        EXPECT_EQ(copy.values, image.values);
    }
}

TEST(CalpostPyramid, LevelSizesHalveRoundingUp)
{
    // Four levels give five Gaussian images. Width halves rounding up, 13 -> 7 -> 4 -> 2 -> 1, and
    // height 6 -> 3 -> 2 -> 1 -> 1.
    Image image(13, 6, 0.5);
    calpost::LaplacianPyramid p;
    calpost::BuildLaplacianPyramid(image, 4, p);
    const int expected[][2] = {{13, 6}, {7, 3}, {4, 2}, {2, 1}, {1, 1}};
    ASSERT_EQ(p.gaussian.size(), 5u);
    for (int j = 0; j < 5; ++j) {
        EXPECT_EQ(p.gaussian[static_cast<std::size_t>(j)].width, expected[j][0]);
        EXPECT_EQ(p.gaussian[static_cast<std::size_t>(j)].height, expected[j][1]);
    }
    // A constant image has no band-pass content at any level.
    for (const Image& l : p.laplacian)
        for (const double v : l.values) ASSERT_NEAR(v, 0.0, 1e-12);
}

TEST(CalpostPyramid, ExpandingAndAddingTheLevelsRebuildsTheImage)
{
    // An odd size, an even size and one whose top level is tiny all have to rebuild exactly.
    for (const auto& size : {std::pair{37, 29}, std::pair{64, 48}, std::pair{5, 3}}) {
        test_support::Lcg noise(9);
        Image image(size.first, size.second);
        for (double& v : image.values) v = noise.Uniform();
        calpost::LaplacianPyramid p;
        calpost::BuildLaplacianPyramid(image, 3, p);
        // Start from the coarsest Gaussian level (3). Each step expands to the size of the next
        // finer band and adds that band, down to level 0.
        Image rebuilt = p.gaussian[3];
        for (int j = 2; j >= 0; --j) {
            Image expanded;
            const Image& l = p.laplacian[static_cast<std::size_t>(j)];
            calpost::Expand(rebuilt, l.width, l.height, expanded);
            for (std::size_t i = 0; i < l.Count(); ++i) expanded.values[i] += l.values[i];
            rebuilt = expanded;
        }
        for (std::size_t i = 0; i < image.Count(); ++i) ASSERT_NEAR(rebuilt.values[i], image.values[i], 1e-12);
    }
}

TEST(CalpostPyramid, CoefficientCurveCompressesAndSaturates)
{
    // The asserts read the arguments as c = 1, e = 0.5 and knee t = 0.25. Under the knee, A * (c /
    // t) * (t / c)^e = A * 4 * 0.5.
    const calpost::CoefficientCurve curve(1.0, 0.5, 0.25);
    EXPECT_DOUBLE_EQ(curve(5.0), 1.0);    // beyond c: the last entry, c (1)^e
    EXPECT_DOUBLE_EQ(curve(-5.0), -1.0);  // the first entry
    // x = 0 reads entry 499: A = -1/999 lies under the knee: A (c/t) (t/c)^e.
    EXPECT_DOUBLE_EQ(curve(0.0), (499 * (2.0 / 999.0) - 1.0) * 4.0 * 0.5);
    // Above the knee: sign(A) c (|A|/c)^e, entry trunc(1.5 * 499.5) = 749.
    const double a = 749 * (2.0 / 999.0) - 1.0;
    EXPECT_DOUBLE_EQ(curve(0.5), std::sqrt(a));
    // With c = 0 every input maps to 0.
    const calpost::CoefficientCurve flat(0.0, 0.5, 0.25);
    EXPECT_EQ(flat(0.3), 0.0);
    EXPECT_EQ(flat(-2.0), 0.0);
}

TEST(CalpostPyramid, ZeroLevelsOnlyClip)
{
    Image image(4, 1);
    image.values = {-0.5, 0.3, 1.7, 1.0};
    const double gains[4] = {2.0, 3.0, 1.0, 1.0};
    // With zero levels no band is touched, so the gains have no effect. Values are only clipped to
    // 0..1.
    calpost::MultiScaleContrast(image, 0, 1.0, 0.5, 0.25, gains);
    EXPECT_EQ(image.values, (std::vector<double>{0.0, 0.3, 1.0, 1.0}));
}

TEST(CalpostLocalEqualisation, TileAxes)
{
    struct Case {
        int length, divisor, size, count, lastSize;
        std::vector<int> centres;
    };
    // For 688 / 3, six tiles of 113 fill 678, and the last tile takes the remaining 10 for a size
    // of 123. Centres step by 113 from 56, and the last is 565 + 61 = 626.
    const Case cases[] = {
        {688, 3, 113, 6, 123, {56, 169, 282, 395, 508, 626}},
        {910, 3, 151, 6, 155, {75, 226, 377, 528, 679, 832}},
        {21, 1, 9, 2, 12, {4, 14}},          // even remainder tile: W - V/2 - 1
        {5, 10, 1, 5, 1, {0, 1, 2, 3, 4}},   // (5/10)/2 = 0 would be -1: one pixel
        {8, 0, 3, 2, 5, {1, 5}},             // divisor 0 counts as 1
    };
    for (const Case& c : cases) {
        const calpost::TileAxis axis = calpost::MakeTileAxis(c.length, c.divisor);
        EXPECT_EQ(axis.size, c.size) << c.length << "/" << c.divisor;
        EXPECT_EQ(axis.count, c.count) << c.length << "/" << c.divisor;
        EXPECT_EQ(axis.lastSize, c.lastSize) << c.length << "/" << c.divisor;
        EXPECT_EQ(axis.centres, c.centres) << c.length << "/" << c.divisor;
    }
}

TEST(CalpostLocalEqualisation, ClipFindsLambdaByBisection)
{
    // c = trunc((12 / 4) * 2) = 6; the bisection ends at lambda = 4: bins
    // below 4 rise by 2, the others become 6.
    std::vector<std::int64_t> h = {10, 2, 0, 0};
    // Starting from total 12 over 4 bins with factor 2, the bisection is expected to return lambda
    // 4 and reshape the bins to 6, 4, 2, 2.
    EXPECT_EQ(calpost::ClipHistogram(h, 12, 2.0), 4);
    EXPECT_EQ(h, (std::vector<std::int64_t>{6, 4, 2, 2}));
}

TEST(CalpostLocalEqualisation, SpansZeroToOneAndSkipsBelowTwoLevels)
{
    const auto phantom = test_support::TwoTeethPhantom(90, 70);
    Image image(90, 70);
    // 12-bit phantom values scaled into 0..1.
    for (std::size_t i = 0; i < image.Count(); ++i) image.values[i] = phantom[i] / 4095.0;
    Image same = image;
    // One level is below the minimum of two, so the image is left exactly as it was.
    calpost::LocalEqualise(same, 1, 1.3, 3, 3);
    EXPECT_EQ(same.values, image.values);

    calpost::LocalEqualise(image, 256, 1.3, 3, 3);
    const auto [lo, hi] = std::minmax_element(image.values.begin(), image.values.end());
    // After equalising with 256 levels the image spans exactly 0 to 1.
    EXPECT_EQ(*lo, 0.0);
    EXPECT_EQ(*hi, 1.0);
}

TEST(CalpostLocalEqualisation, CornersTakeTheirOwnTilesMapping)
{
    // Left half dark, right half bright, one tile row: the corner columns lie
    // outside the outermost centres and take only their own tile's mapping,
    // so equal inputs in one half map to equal outputs.
    Image image(40, 9);
    // Two tile columns and one tile row. Each half is flat across its columns, with a small rise
    // per row so rows differ.
    image.values = test_support::Pattern<double>(40, 9, [](int x, int y) { return (x < 20 ? 0.2 : 0.8) + 0.001 * y; });
    calpost::LocalEqualise(image, 64, 2.0, 2, 1);
    for (int y = 0; y < 9; ++y) {
        // Columns 0 and 1 lie left of the first centre and use only that tile's mapping, so equal
        // inputs give equal outputs. The same holds for columns 38 and 39.
        EXPECT_EQ(image.At(0, y), image.At(1, y));
        EXPECT_EQ(image.At(39, y), image.At(38, y));
    }
}

}  // namespace
