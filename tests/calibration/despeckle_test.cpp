// Standalone despeckle of the calibration chain and the image despeckle of
// the processing chain.
#include <gtest/gtest.h>

#include <algorithm>

#include "calibration/chain/despeckle_step.h"
#include "processing/image_despeckle.h"
#include "step_fixture.h"
#include "support/synthetic_image.h"

namespace {

using calibration_test::StepFixture;

// Frames here are 12 x 10 at level 1000. HotColumns raises columns first..last to 1300 in every
// row.
class LineDespeckleTest : public StepFixture {
protected:
    void HotColumns(int first, int last)
    {
        MakeFrame(12, 10, 1000);
        for (int y = 0; y < 10; ++y)
            for (int x = first; x <= last; ++x) At(x, y) = 1300;
    }
};

TEST_F(LineDespeckleTest, HotColumnFoundByTheColumnTestAndCorrected)
{
    HotColumns(5, 5);
    // In these tests, types 2 and 0 find a column and type 1 does not.
    settings.deSpeckle.lnDetType = 2;
    EXPECT_EQ(kordex::RunDespeckleStep(ctx), 1);
    // Six pixels: rows 2 to 7 of column 5, because the first two and the last two rows are never
    // tested.
    EXPECT_TRUE(reports.Has("DeSpeckle done for 6 pixels")) << reports.Dump();
    for (int y = 2; y <= 7; ++y) EXPECT_EQ(At(5, y), 1000) << y;
    for (int y : {0, 1, 8, 9}) EXPECT_EQ(At(5, y), 1300) << "first and last two rows are never tested: " << y;
}

TEST_F(LineDespeckleTest, RowsOnlyDoesNotSeeAColumn)
{
    HotColumns(5, 5);
    settings.deSpeckle.lnDetType = 1;
    EXPECT_EQ(kordex::RunDespeckleStep(ctx), 1);
    EXPECT_TRUE(reports.Has("DeSpeckle done for 0 pixels")) << reports.Dump();
    EXPECT_EQ(At(5, 4), 1300);
}

TEST_F(LineDespeckleTest, TwoPixelWideColumnFoundThroughTheOuterColumns)
{
    HotColumns(5, 6);
    settings.deSpeckle.lnDetType = 0;
    std::vector<std::int16_t> map = Map();
    // The count is 12: columns 5 and 6 times rows 2 to 7. Both columns of the two-pixel-wide line
    // get the line-speckle code.
    EXPECT_EQ(kordex::DetectLineSpeckles(ctx, map.data(), 0, 9), 12);
    for (int y = 2; y <= 7; ++y) {
        EXPECT_EQ(map[static_cast<std::size_t>(y) * 12 + 5], kordex::kCodeLineSpeckle);
        EXPECT_EQ(map[static_cast<std::size_t>(y) * 12 + 6], kordex::kCodeLineSpeckle);
    }
    EXPECT_EQ(kordex::RunDespeckleStep(ctx), 1);
    EXPECT_EQ(At(5, 4), 1000);
    EXPECT_EQ(At(6, 5), 1000);
}

TEST_F(LineDespeckleTest, EdgesAndMarginsAreNeverFlagged)
{
    MakeFrame(12, 10, 1000);
    At(1, 5) = 5000;  // second column
    At(5, 8) = 5000;  // second-to-last row
    At(8, 5) = 5000;  // inside the right margin
    // With a right margin of 4 on a 12-wide frame, columns 8 to 11 are margin, so the bright pixel
    // at x = 8 lies inside it.
    ctx.right = 4;
    settings.deSpeckle.lnDetType = 0;
    std::vector<std::int16_t> map = Map();
    // None of the three single bright pixels is flagged, so the result is zero.
    EXPECT_EQ(kordex::DetectLineSpeckles(ctx, map.data(), 0, 9), 0);
}

TEST_F(LineDespeckleTest, AbortEndsWithZero)
{
    HotColumns(5, 5);
    // A nonzero abort word set before the step makes it return 0 and leave the hot column as it
    // was.
    abortWord = 1;
    EXPECT_EQ(kordex::RunDespeckleStep(ctx), 0);
    EXPECT_EQ(At(5, 4), 1300);
}

// Drives ImageDespeckle directly. The context's report and dump callbacks only record their text
// or name, so tests can check which messages and maps were produced.
class ImageDespeckleTest : public testing::Test {
protected:
    void Make(int w, int h, std::int16_t value)
    {
        image.assign(static_cast<std::size_t>(w) * h, value);
        ctx.image = image.data();
        ctx.width = w;
        ctx.height = h;
        ctx.threads = 2;
        ctx.abortWord = &abortWord;
        ctx.report = [this](const std::string& text) { reports.Add({.text = text}); };
        ctx.dump = [this](const std::string& name, const std::int16_t*) { dumps.push_back(name); };
    }
    std::int16_t& At(int x, int y) { return image[static_cast<std::size_t>(y) * ctx.width + x]; }

    std::vector<std::int16_t> image;
    std::int32_t abortWord = 0;
    kordex::ImageDespeckleContext ctx;
    test_support::ReportRecorder reports;
    std::vector<std::string> dumps;
};

// The reference median-of-three of a (2b+1) x (2b+1) window, by full sort.
std::vector<std::int16_t> MedianPassByFullSort(const std::vector<std::int16_t>& src, int w, int h, int b)
{
    // The output starts as a copy, so the border of b pixels keeps its source values. An image
    // with fewer than 2b + 1 rows or columns comes back unchanged.
    std::vector<std::int16_t> out = src;
    for (int y = b; y < h - b; ++y)
        for (int x = b; x < w - b; ++x) {
            std::vector<int> v;
            for (int dy = -b; dy <= b; ++dy)
                for (int dx = -b; dx <= b; ++dx) v.push_back(src[static_cast<std::size_t>(y + dy) * w + x + dx]);
            std::sort(v.begin(), v.end());
            // m is the middle index: 9 samples give m = 4 and average v[3..5], and 25 samples give
            // m = 12. The integer division truncates toward zero.
            const std::size_t m = v.size() / 2;
            out[static_cast<std::size_t>(y) * w + x] = static_cast<std::int16_t>((v[m - 1] + v[m] + v[m + 1]) / 3);
        }
    return out;
}

std::vector<std::int16_t> Median3x3(const std::vector<std::int16_t>& src, int w, int h)
{
    return MedianPassByFullSort(src, w, h, 1);
}

TEST_F(ImageDespeckleTest, ThresholdZeroRunsTheMedianPassesWithoutDumps)
{
    Make(9, 7, 0);
    // Deterministic values from -300 to 699. The size_t arithmetic wraps, but the cast to int16
    // gives back the intended value.
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::int16_t>((i * 7919) % 1000 - 300);
    const std::vector<std::int16_t> expected = Median3x3(Median3x3(image, 9, 7), 9, 7);
    // In these tests the parameters are {3x3 threshold, passes, 5x5 threshold}. A threshold of 0
    // runs plain median passes, a negative one turns that stage off, and 2 here means two 3x3
    // passes.
    EXPECT_EQ(kordex::ImageDespeckle(ctx, {0, 2, -1}), 1);
    EXPECT_EQ(image, expected);
    EXPECT_TRUE(dumps.empty());
    EXPECT_EQ(reports.Texts(), (std::vector<std::string>{"Despeckle start", "Despeckle done"}));
}

// Random images of many shapes (rows longer than the pass's chunks, too few
// rows or columns for any window) with the extreme sample values frequent,
// against the full sort, over thread counts and two passes.
TEST_F(ImageDespeckleTest, MedianPassesMatchTheFullSortOnRandomImages)
{
    struct Case {
        int w, h, threads;
    };
    // The shapes include rows wider than the pass's chunks, 2 x 9 and 9 x 2 images where no 3x3
    // window fits, and 5 threads on 4 rows.
    const Case cases[] = {{1300, 6, 2}, {1026, 5, 1}, {40, 33, 3}, {3, 3, 1}, {2, 9, 2}, {9, 2, 2}, {17, 4, 5}};
    test_support::RandomSamples random(5);
    for (const Case& c : cases) {
        Make(c.w, c.h, 0);
        ctx.threads = c.threads;
        std::ranges::copy(random.WithExtremes(image.size()), image.begin());
        const std::vector<std::int16_t> expected = Median3x3(Median3x3(image, c.w, c.h), c.w, c.h);
        EXPECT_EQ(kordex::ImageDespeckle(ctx, {0, 2, -1}), 1);
        EXPECT_EQ(image, expected) << c.w << "x" << c.h << " threads=" << c.threads;
    }
}

// The 5x5 median pass alone and after a 3x3 pass, on the same kind of
// images plus images of few levels (many equal values in a window).
TEST_F(ImageDespeckleTest, FiveByFiveMedianPassMatchesTheFullSortOnRandomImages)
{
    struct Case {
        int w, h, threads, levels;  // levels 0: extremes and the full range; else 2 x levels - 1 values
    };
    const Case cases[] = {{1300, 8, 2, 0}, {1028, 7, 1, 0}, {1029, 9, 2, 3}, {40, 33, 3, 0},
                          {41, 23, 2, 2},  {5, 5, 1, 0},    {4, 9, 2, 0},    {9, 4, 2, 0},
                          {6, 12, 5, 5}};
    test_support::RandomSamples random(11);
    for (const Case& c : cases) {
        for (const int threshold : {-1, 0}) {
            Make(c.w, c.h, 0);
            ctx.threads = c.threads;
            // levels 3 draws from -3 to 1, five values, so windows hold many ties.
            std::ranges::copy(c.levels > 0 ? random.Uniform(image.size(), -c.levels, c.levels - 2)
                                           : random.WithExtremes(image.size()),
                              image.begin());
            std::vector<std::int16_t> expected = image;
            // Threshold 0 runs a 3x3 pass before the 5x5 pass, and -1 runs the 5x5 pass alone.
            if (threshold == 0) expected = Median3x3(expected, c.w, c.h);
            expected = MedianPassByFullSort(expected, c.w, c.h, 2);
            EXPECT_EQ(kordex::ImageDespeckle(ctx, {threshold, 1, 0}), 1);
            EXPECT_EQ(image, expected) << c.w << "x" << c.h << " threads=" << c.threads << " levels=" << c.levels
                                       << " threshold=" << threshold;
        }
    }
}

TEST(ThirdOfSum, TruncatesTowardZeroForEverySumOfThreeSamples)
{
    // The loop covers every sum three int16 samples can have, from -98304 to 98301. ThirdOfSum
    // must truncate toward zero as C++ division does, for example -4 gives -1.
    for (int sum = -3 * 32768; sum <= 3 * 32767; ++sum) ASSERT_EQ(kordex::ThirdOfSum(sum), sum / 3) << sum;
}

TEST_F(ImageDespeckleTest, IsolatedBrightPixelTakesTheMeanOfItsNeighbours)
{
    Make(7, 7, 1000);
    const std::int16_t ring[8] = {1000, 1010, 1020, 1030, 1040, 1050, 1060, 1070};
    const int dy[8] = {-1, -1, -1, 0, 0, 1, 1, 1}, dx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
    for (int k = 0; k < 8; ++k) At(3 + dx[k], 3 + dy[k]) = ring[k];
    At(3, 3) = 3000;
    EXPECT_EQ(kordex::ImageDespeckle(ctx, {100, 1, -1}), 1);
    // The eight neighbours sum to 8280, so the centre becomes 1035.
    EXPECT_EQ(At(3, 3), (1000 + 1010 + 1020 + 1030 + 1040 + 1050 + 1060 + 1070) / 8);
    // A positive 3x3 threshold produces exactly one dumped map.
    EXPECT_EQ(dumps, (std::vector<std::string>{"1desmap01"}));
}

TEST_F(ImageDespeckleTest, OneSimilarNeighbourIsLeftOutOfTheMean)
{
    Make(7, 7, 1000);
    At(3, 3) = 3000;
    // 2990 is within the threshold of 100 from the centre's 3000, so that neighbour counts as part
    // of the speck. The mean of the other seven is 7100 / 7 = 1014.
    At(4, 3) = 2990;  // right: similar (position 5) -- a two-pixel speck
    At(2, 2) = 1100;
    EXPECT_EQ(kordex::ImageDespeckle(ctx, {100, 1, -1}), 1);
    EXPECT_EQ(At(3, 3), (1100 + 1000 * 6) / 7);
}

TEST_F(ImageDespeckleTest, FiveByFiveDetectionReplacesByTheMedian)
{
    Make(9, 9, 1000);
    At(4, 4) = 5000;
    // The 5x5 test skips the two outer rows and columns, so (0, 0) is never examined.
    At(0, 0) = 5000;  // outside the tested rows and columns
    EXPECT_EQ(kordex::ImageDespeckle(ctx, {-1, 1, 200}), 1);
    // In a 5x5 window of 1000s with a single 5000, the median is 1000.
    EXPECT_EQ(At(4, 4), 1000);
    EXPECT_EQ(At(0, 0), 5000);
    EXPECT_EQ(dumps, (std::vector<std::string>{"1desmap5x5"}));
}

TEST_F(ImageDespeckleTest, BothThresholdsNegativeDoNothing)
{
    Make(5, 5, 1);
    At(2, 2) = 9000;
    // With both stages off the call returns 0 before any report is made.
    EXPECT_EQ(kordex::ImageDespeckle(ctx, {-1, 1, -1}), 0);
    EXPECT_TRUE(reports.All().empty());
    EXPECT_EQ(At(2, 2), 9000);
}

TEST_F(ImageDespeckleTest, AbortReturnsZero)
{
    Make(9, 9, 1000);
    abortWord = 1;
    EXPECT_EQ(kordex::ImageDespeckle(ctx, {0, 3, 0}), 0);
    // Only the start report appears; the abort cuts off the rest, including "Despeckle done".
    EXPECT_EQ(reports.Texts(), (std::vector<std::string>{"Despeckle start"}));
}

}  // namespace
