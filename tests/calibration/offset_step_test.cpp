// Offset step, negative-pixel shift, clip and saturation replacement.
#include <gtest/gtest.h>

#include "calibration/chain/offset_step.h"
#include "calibration/chain/replacement_step.h"
#include "step_fixture.h"

namespace {

using calibration_test::StepFixture;

// Gets the frame, context and report helpers from StepFixture without adding anything.
class OffsetStepTest : public StepFixture {};

// Per pixel, pixel minus dark, with the difference floored at -16383 and the result clipped to
// 0..32767. 1500 - 500 = 1000, 400 - 500 = -100 clips to 0, and 30000 - (-30000) = 60000 clips to
// 32767. A zero calNegPixCompensation turns off the negative-pixel shift.
TEST_F(OffsetStepTest, SubtractsDarkStoresTheFloorAndClipsAtZero)
{
    MakeFrame(20, 4, 1500);
    std::vector<std::int16_t> dark = Map(500);
    At(1, 0) = 400;      // 100 below the dark value
    At(2, 0) = -20000;   // far below: the difference is stored as -16383 first
    At(3, 0) = 30000;
    dark[3] = -30000;    // a corrupt dark value must not wrap the pixel negative
    WriteFrameFile("dark.raw", dark);
    settings.calNegPixCompensation = 0;
    EXPECT_EQ(kordex::RunOffsetStep(ctx, true), 1);
    EXPECT_EQ(At(0, 0), 1000);
    EXPECT_EQ(At(1, 0), 0);
    EXPECT_EQ(At(2, 0), 0);
    EXPECT_EQ(At(3, 0), 32767);
    EXPECT_TRUE(reports.Has("OfsCal start"));
    EXPECT_TRUE(reports.Has("OfsCal done"));
}

TEST_F(OffsetStepTest, DifferenceFloorFeedsTheShift)
{
    // Two pixels (width / 10) far below the dark value: stored as -16383, so
    // the shift is exactly 16383.
    MakeFrame(20, 3, 100);
    // The width is 20, so width / 10 = 2 pixels must be negative. Both differences floor at
    // -16383.
    At(0, 0) = -20000;
    At(1, 0) = -20000;
    WriteFrameFile("dark.raw", Map(0));
    settings.calNegPixCompensation = 1;
    EXPECT_EQ(kordex::RunOffsetStep(ctx, true), 1);
    EXPECT_TRUE(reports.Has("Shift 16383 compensates neg pixels")) << reports.Dump();
    EXPECT_EQ(At(0, 0), 0);
    // An untouched pixel gains the shift: 100 + 16383 = 16483.
    EXPECT_EQ(At(5, 1), 16483);
}

// Two pixels at -40 in a 20-wide row reach width / 10, so the shift is 40 and 100 becomes 140. The
// -32768 pixel takes no part in the histogram walk, but it is still clipped to 0.
TEST_F(OffsetStepTest, ShiftLiftsTheDarkestTenthOfARowAndIgnoresTheMissingMarker)
{
    MakeFrame(20, 3, 100);
    At(0, 0) = -40;
    At(1, 0) = -40;
    At(2, 2) = -32768;  // never delivered: no part in the walk
    settings.calNegPixCompensation = 1;
    // A missing dark.raw only warns, and the nonzero shift makes the step return 1.
    EXPECT_EQ(kordex::RunOffsetStep(ctx, true), 1) << "missing dark.raw, but the shift sets the result";
    EXPECT_TRUE(reports.Has("WRN: dark.raw does not exist"));
    EXPECT_TRUE(reports.Has("Shift 40 compensates neg pixels")) << reports.Dump();
    EXPECT_EQ(At(0, 0), 0);
    EXPECT_EQ(At(3, 0), 140);
    EXPECT_EQ(At(2, 2), 0);
}

// With one negative pixel no shift is applied. The step returns 0, and the -40 pixel is still
// clipped to 0.
TEST_F(OffsetStepTest, FewNegativePixelsGiveNoShift)
{
    MakeFrame(20, 3, 100);
    At(0, 0) = -40;  // one pixel, fewer than width / 10
    settings.calNegPixCompensation = 1;
    EXPECT_EQ(kordex::RunOffsetStep(ctx, true), 0);
    EXPECT_EQ(At(0, 0), 0);
    EXPECT_EQ(At(1, 0), 100);
    for (const auto& l : reports.All()) EXPECT_EQ(l.text.find("Shift"), std::string::npos);
}

// false selects the hardware-dark path. No dark frame is read, but pixels are still clipped to
// 0..calSatValue: -5 becomes 0 and 80 becomes 50.
TEST_F(OffsetStepTest, HardwareDarkSkipsTheSubtractionButClips)
{
    MakeFrame(10, 2, -5);
    settings.calSatValue = 50;
    At(1, 1) = 80;
    EXPECT_EQ(kordex::RunOffsetStep(ctx, false), 1);
    EXPECT_TRUE(reports.Has("OfsCal (HW-dark) start"));
    EXPECT_EQ(At(0, 0), 0);
    EXPECT_EQ(At(1, 1), 50);
}

TEST_F(OffsetStepTest, UnreadableDarkFrameFailsWithoutTouchingTheFrame)
{
    MakeFrame(10, 2, -5);
    // A 10 x 2 frame needs 20 pixels, so a file of 19 can't be loaded.
    WriteFrameFile("dark.raw", std::vector<std::int16_t>(19, 0));  // one pixel short
    EXPECT_EQ(kordex::RunOffsetStep(ctx, true), -1);
    EXPECT_TRUE(reports.Has("OfsCal can't load dark frame"));
    EXPECT_EQ(reports.All().front().kind, KX_REPORT_ERROR) << reports.Dump();
    // Loading fails before either change, so the raw -5 stays.
    EXPECT_EQ(At(0, 0), -5) << "neither subtraction nor clip";
}

TEST_F(OffsetStepTest, AbortStopsTheStep)
{
    MakeFrame(10, 4, 7);
    // A nonzero abort word before the call makes the step return -1 without reaching "OfsCal
    // done".
    abortWord = 1;
    EXPECT_EQ(kordex::RunOffsetStep(ctx, false), -1);
    EXPECT_FALSE(reports.Has("OfsCal done"));
}

TEST_F(OffsetStepTest, NegativeShiftWalkStopsAtTheLastValue)
{
    // Every pixel is negative and width / 10 exceeds no count: the walk ends
    // inside the histogram.
    std::vector<std::int16_t> f(100, -3);
    std::vector<std::int32_t> histogram(65536);
    // All 100 pixels sit at -3, so the walk can't pass width / 10 before it runs out of values and
    // stops at 3. The same histogram buffer is passed to both calls.
    EXPECT_EQ(kordex::NegativePixelShift(f.data(), 100, 100, histogram.data()), 3);
    std::vector<std::int16_t> missing(100, -32768);
    // Pixels at -32768 count as missing, so none add to the shift and it is 0.
    EXPECT_EQ(kordex::NegativePixelShift(missing.data(), 100, 100, histogram.data()), 0);
}

class ReplacementStepTest : public StepFixture {};

// The margins leave x 1..4 and y 1..3 inside. Every inner pixel at 3000 is above calRepValue 2000
// and becomes 2000, though none reaches calSatValue 4095. The margin pixels keep 3000.
TEST_F(ReplacementStepTest, ConfiguredValueCapsTheInnerRegionOnly)
{
    MakeFrame(6, 4, 3000);
    ctx.left = 1;
    ctx.right = 1;
    ctx.top = 1;
    settings.calSatValue = 4095;
    settings.calRepValue = 2000;
    EXPECT_EQ(kordex::RunReplacementStep(ctx), 1);
    EXPECT_EQ(At(1, 1), 2000);
    EXPECT_EQ(At(4, 3), 2000);
    EXPECT_EQ(At(0, 1), 3000) << "left margin";
    EXPECT_EQ(At(5, 1), 3000) << "right margin";
    EXPECT_EQ(At(2, 0), 3000) << "top margin";
}

TEST_F(ReplacementStepTest, AutomaticValueFromTheHistogram)
{
    // 2000 pixels: 1990 at 100, 5 at 3000, 5 at 4095 (saturated).
    MakeFrame(100, 20, 100);
    for (int i = 0; i < 5; ++i) {
        At(i, 0) = 3000;
        At(i, 1) = 4095;
    }
    settings.calSatValue = 4095;
    // -1 asks for the replacement value to be found from the histogram instead of taken from the
    // settings.
    settings.calRepValue = -1;
    EXPECT_EQ(kordex::RunReplacementStep(ctx), 1);
    // N = 2000 (no pixel at 4094), t = 2: walking down from 4093 the first
    // counts reached are the five at 3000.
    EXPECT_TRUE(reports.Has("Automatic replacement value = 3000")) << reports.Dump();
    // A saturated pixel takes the automatic value 3000.
    EXPECT_EQ(At(0, 1), 3000);
    // Unsaturated pixels are not touched.
    EXPECT_EQ(At(10, 10), 100);
}

// With no pixel at calSatValue, the automatic search finds nothing. The step returns 0 and reports
// nothing.
TEST_F(ReplacementStepTest, AutomaticValueWithNothingSaturatedDoesNothing)
{
    MakeFrame(10, 10, 100);
    settings.calSatValue = 4095;
    settings.calRepValue = -1;
    EXPECT_EQ(kordex::RunReplacementStep(ctx), 0);
    EXPECT_TRUE(reports.All().empty());
}

TEST(AutomaticReplacementValue, SmallFramesAndAlmostAllSaturated)
{
    std::vector<std::int32_t> histogram(65536);
    int value = 0;
    // Ten saturated pixels: N / 1000 is 0, so the first value below saturation, 4094, is taken.
    std::vector<std::int16_t> few(10, 4095);
    ASSERT_TRUE(kordex::AutomaticReplacementValue(few.data(), 10, 4095, histogram.data(), &value));
    EXPECT_EQ(value, 4094) << "N / 1000 is 0";
    std::vector<std::int16_t> many(5000, 4095);
    // The one pixel at 10 is the lowest value, and the downward walk ends there.
    many[0] = 10;
    ASSERT_TRUE(kordex::AutomaticReplacementValue(many.data(), 5000, 4095, histogram.data(), &value));
    EXPECT_EQ(value, 10) << "the walk stops at the minimum";
}

}  // namespace
