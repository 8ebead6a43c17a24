// The final stage: equalisation, mapping, marker pixels and brush-up.
#include <gtest/gtest.h>

#include "processing/final_contrast.h"
#include "stage_fixture.h"

namespace {

using test_support::StageFixture;

// As 37 and 1000 share no factor, (i * 37) % 1000 is distinct for the first 1000 pixels, so a 20 x
// 20 image holds 400 different levels in 0..999.
void Fill(StageFixture& f)
{
    for (std::size_t i = 0; i < f.image.size(); ++i) f.image[i] = static_cast<std::int16_t>((i * 37) % 1000);
}

TEST(FinalContrast, DefaultsDoNoMappingAndNoMarkers)
{
    StageFixture f(20, 20);
    Fill(f);
    const auto before = f.image;
    EXPECT_EQ(kordex::FinalContrast(f.ctx), 1);
    EXPECT_EQ(f.image, before);
    EXPECT_TRUE(f.dumps.empty());
    EXPECT_TRUE(f.reports.All().empty());
}

// With both limits set, the mapped image ends its first row with two markers: x = 18 holds finCMin
// and x = 19 holds finCMax.
TEST(FinalContrast, MappingEndsTheFirstRowWithTheMarkers)
{
    StageFixture f(20, 20);
    Fill(f);
    f.params.finCMin = 100;
    f.params.finCMax = 4000;
    EXPECT_EQ(kordex::FinalContrast(f.ctx), 1);
    EXPECT_EQ(f.At(18, 0), 100);
    EXPECT_EQ(f.At(19, 0), 4000);
    EXPECT_EQ(f.dumps.back(), "4fin2rescale");
}

// A level of 0 or below turns equalisation off with 0; the 8 x 8 image with only the ten levels
// 0..9 gives -1.
TEST(FinalContrast, EqualisationOffAtZeroAndFaultCodes)
{
    StageFixture f(20, 20);
    Fill(f);
    EXPECT_EQ(kordex::HistogramEqualisation(f.ctx, 0), 0);
    EXPECT_EQ(kordex::HistogramEqualisation(f.ctx, -3), 0);
    StageFixture narrow(8, 8);
    for (std::size_t i = 0; i < narrow.image.size(); ++i) narrow.image[i] = static_cast<std::int16_t>(i % 10);
    EXPECT_EQ(kordex::HistogramEqualisation(narrow.ctx, 5), -1);
    EXPECT_EQ(kordex::HistogramEqualisation(f.ctx, 5), -3);  // 400 pixels over 800 levels
}

// Two pixels of every three sit in 50..54 and the third spreads over 0..99.
TEST(FinalContrast, EqualisationSpreadsAPeakedHistogram)
{
    StageFixture f(64, 64);
    for (std::size_t i = 0; i < f.image.size(); ++i) f.image[i] = static_cast<std::int16_t>(i % 3 ? 50 + i % 5 : i % 100);
    EXPECT_EQ(kordex::HistogramEqualisation(f.ctx, 10), 1);
}

// After a radius-2 brush-up only a 2-pixel border may differ, so rows 2..7 and columns 2..9 are
// compared with the original.
TEST(FinalContrast, BrushUpOffAtZeroAndOnTheBorderOnly)
{
    StageFixture f(12, 10);
    Fill(f);
    const auto before = f.image;
    EXPECT_EQ(kordex::BorderBrushUp(f.ctx, 0), 0);
    EXPECT_EQ(f.image, before);
    EXPECT_EQ(kordex::BorderBrushUp(f.ctx, 6), 0);  // 2R reaches the height
    EXPECT_EQ(kordex::BorderBrushUp(f.ctx, 2), 1);
    for (int y = 2; y < 8; ++y)
        for (int x = 2; x < 10; ++x) EXPECT_EQ(f.At(x, y), before[static_cast<std::size_t>(y) * 12 + x]);
}

}  // namespace
