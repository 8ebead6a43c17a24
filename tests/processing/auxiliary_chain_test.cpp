// The stages of the internal auxiliary chain and the chain as a whole, called
// directly on small images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/profile_file.h"
#include "processing/auxiliary/auxiliary_driver.h"
#include "processing/auxiliary/internal_chain.h"
#include "processing/final_contrast.h"
#include "stage_fixture.h"
#include "support/synthetic_image.h"
#include "support/temp_dir.h"

namespace {

using kordex::auxiliary::AuxChainParams;
using test_support::StageFixture;
using test_support::TempDir;

// A smooth phantom with a few edges and some noise, values 0..4095.
void Phantom(StageFixture& f)
{
    // The phantom is sized from the context's width and height, so it always matches the fixture's
    // image.
    f.SetImage(test_support::ToothStripes(f.ctx.width, f.ctx.height));
}

// When the text has no newline, find returns npos and substr returns the whole text.
std::string ReadFirstLine(const std::string& path)
{
    const std::string text = test_support::ReadText(path);
    return text.substr(0, text.find('\n'));
}

// The auxiliary job reports on slot 3 and waits 5000 ms before closing, against slot 2 and 4000 ms
// for the standard job.
TEST(AuxiliaryJob, ReportsOnSlot3AndClosesAfter5Seconds)
{
    const kordex::JobKind& kind = kordex::auxiliary::kAuxiliaryJob;
    EXPECT_EQ(kind.slot, 3);
    EXPECT_EQ(kind.closeTimeoutMs, 5000);
    EXPECT_STREQ(kind.closedText, "Aux IP closed");
    EXPECT_STREQ(kind.closedByTimeoutText, "WRN: Aux IP closed by timeout");
    EXPECT_EQ(kind.abortMessage, 350);
    EXPECT_EQ(kordex::kStandardJob.slot, 2);
    EXPECT_EQ(kordex::kStandardJob.closeTimeoutMs, 4000);
}

TEST(AuxChainParams, MissingKeysKeepTheDefaultsAndKeysAreRead)
{
    TempDir dir;
    // The profile is opened on IP300, which has only a Caption key, so the first read finds none
    // of the chain's keys.
    platform::ProfileFile profile = test_support::ProfileOnSection(
        dir.File("k.ini"),
        "[IP300]\nCaption=x\n[IP301]\nDirSmoohRad=3\nAFUMaskW4=0.75\nMedianShift=-9\nGamma=40\nHistTrunkLight=0.25\n",
        "IP300");
    AuxChainParams defaults;
    kordex::auxiliary::ReadAuxChainParams(profile, defaults);
    // Every value checked here is the default that AuxChainParams starts with.
    EXPECT_FLOAT_EQ(defaults.histTrunkDark0, 0.5f);
    EXPECT_FLOAT_EQ(defaults.histTrunkLight0, 0.0001f);
    EXPECT_EQ(defaults.despeckleThreshold, 15);
    EXPECT_EQ(defaults.medianShift, 15);
    EXPECT_EQ(defaults.dirSmoothRad, 4);
    EXPECT_EQ(defaults.afuMaskR4, 50);
    EXPECT_EQ(defaults.unsharpMaskRadius, 150);
    EXPECT_EQ(defaults.histEqThreshold, 80);
    EXPECT_EQ(defaults.gamma, 0);
    profile.SetSection("IP301");
    AuxChainParams read;
    kordex::auxiliary::ReadAuxChainParams(profile, read);
    EXPECT_EQ(read.dirSmoothRad, 3);
    EXPECT_FLOAT_EQ(read.afuMaskW4, 0.75f);
    EXPECT_EQ(read.medianShift, -9);
    EXPECT_EQ(read.gamma, 40);
    EXPECT_FLOAT_EQ(read.histTrunkLight, 0.25f);
    // The file still holds the keys as written, so reading the parameters leaves the text
    // unchanged.
    EXPECT_EQ(test_support::ReadText(dir.File("k.ini")).find("Gamma=40\nHistTrunkLight=0.25\n") != std::string::npos, true);
}

TEST(AuxTruncation, ClipsBothEndsAndRefusesMoreThan99PerCent)
{
    StageFixture f(10, 10);
    // 10x10 pixels hold the values 0..99, each exactly once, so each value is exactly one per cent
    // of the image.
    for (std::size_t i = 0; i < f.image.size(); ++i) f.image[i] = static_cast<std::int16_t>(i);  // 0..99 once each
    const auto before = f.image;
    // 60 + 40 = 100 per cent exceeds the 99 per cent allowed, so the stage returns 0 and leaves
    // the image as it was.
    EXPECT_EQ(kordex::auxiliary::Truncation(f.ctx, 60.0, 40.0), 0);
    EXPECT_EQ(f.image, before);
    // 5 % dark: walking down from 99 until 95 pixels are summed stops at
    // index 4; 3 % light: 97 bins from the bottom.
    EXPECT_EQ(kordex::auxiliary::Truncation(f.ctx, 5.0, 3.0), 1);
    EXPECT_EQ(*std::min_element(f.image.begin(), f.image.end()), 4);
    EXPECT_EQ(*std::max_element(f.image.begin(), f.image.end()), 97);
    // A value inside the new limits is left unchanged.
    EXPECT_EQ(f.image[50], 50);
}

TEST(AuxDespeckle, ReplacesAnOutlierByTheMiddleOfItsWindow)
{
    StageFixture f(9, 9);
    // Its 5x5 window spans x and y from 2 to 6, so the values are 120..160.
    f.SetImage(test_support::Pattern(9, 9, [](int x, int y) { return 100 + x + 9 * y; }));  // 100..180
    f.At(4, 4) = 3000;  // window around it: 25 values, 12 below and 12 above 140
    f.At(0, 0) = 3000;  // within 2 of the edge: never examined
    EXPECT_EQ(kordex::auxiliary::WindowDespeckle(f.ctx, 15), 1);
    // Sorted window of (4,4): values 120..160 without 140, plus 3000; the
    // 13th and 14th smallest are 141 and 142.
    EXPECT_EQ(f.At(4, 4), (141 + 142) / 2);
    EXPECT_EQ(f.At(0, 0), 3000);
    EXPECT_EQ(f.At(3, 4), 139);  // a ramp pixel has enough similar neighbours
    // A threshold of 0 turns the stage off, and it reports 0.
    EXPECT_EQ(kordex::auxiliary::WindowDespeckle(f.ctx, 0), 0);
}

TEST(AuxDirectionalSmoothing, PullsTowardTheClosestLineAndTheBorderTakesTheSmallBlur)
{
    StageFixture f(9, 9);
    // Only column 4 is non-zero, so each pixel away from it is averaged with zeros.
    for (int y = 0; y < 9; ++y) f.At(4, y) = 90;  // a vertical line
    f.At(4, 4) = 100;
    EXPECT_EQ(kordex::auxiliary::DirectionalSmoothing(f.ctx, 2, 20), 1);
    // At (4,4) the vertical line's sectors average 90, the others 0. A
    // (radius 1) is 31 there, B (radius 2) 18, so o = 20 / 14 and the new
    // value is near((o * 90 + 100) / (o + 1)) = near(94.12) = 94.
    EXPECT_EQ(f.At(4, 4), 94);
    // The band within 2 of the edges takes A.
    EXPECT_EQ(f.At(0, 0), 0);
    EXPECT_EQ(f.At(4, 0), 30);
    EXPECT_EQ(f.At(4, 8), 30);
}

TEST(AuxDirectionalSmoothing, RadiusOneHasEmptySectorsAndDoesNothing)
{
    StageFixture f(9, 9);
    f.At(4, 4) = 100;
    const auto before = f.image;
    // The stage returns 0 and leaves the image as it was.
    EXPECT_EQ(kordex::auxiliary::DirectionalSmoothing(f.ctx, 1, 20), 0);  // no diagonal offset within radius 1
    EXPECT_EQ(f.image, before);
}

TEST(AuxDirectionalSmoothing, RadiiBeyondTheSectorTableAreLeftOutWithAWarning)
{
    StageFixture f(40, 40);
    Phantom(f);
    const auto before = f.image;
    // Radius 12 is refused with the warning and returns 0. Radius 11, the largest accepted,
    // changes the image.
    EXPECT_EQ(kordex::auxiliary::DirectionalSmoothing(f.ctx, 12, 20), 0);
    EXPECT_EQ(f.image, before);
    EXPECT_TRUE(f.reports.Has("WRN: directional smoothing radius 12 is above 11, left out"));
    EXPECT_EQ(kordex::auxiliary::DirectionalSmoothing(f.ctx, 11, 20), 1);
    EXPECT_NE(f.image, before);
}

TEST(AuxDirectionalSmoothing, NegativeWeightOfMinusOneStaysDefined)
{
    StageFixture f(12, 12);
    Phantom(f);
    // o = -1 / (|B - A| + 1): where B = A that makes o + 1 = 0.
    EXPECT_EQ(kordex::auxiliary::DirectionalSmoothing(f.ctx, 2, -1), 1);
}

// Ramps v = a x + b y on a square image: H / V = a / b.
struct MolarCase {
    int a, b, medianShift;
    const char* line;
};

class AuxMolarMedianShift : public testing::TestWithParam<MolarCase> {};

TEST_P(AuxMolarMedianShift, WeightPicksTheFactor)
{
    const MolarCase c = GetParam();
    StageFixture f(30, 30);
    f.SetImage(test_support::Pattern(30, 30, [&c](int x, int y) { return c.a * x + c.b * y; }));
    TempDir dir;
    const std::string path = dir.File("stats.txt");
    std::FILE* stats = std::fopen(path.c_str(), "w");
    ASSERT_NE(stats, nullptr);
    // The stage writes its statistics line into the open file, which is closed before the line is
    // read back.
    kordex::auxiliary::MolarMedianShift(f.ctx, c.medianShift, stats);
    std::fclose(stats);
    EXPECT_EQ(ReadFirstLine(path), c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AuxMolarMedianShift,
    testing::Values(MolarCase{6, 5, 15, "MolarTeethWeight=1.99 MedianShift=25 (15)"},   // 1.1 < c < 10: 1.7 x
                    MolarCase{6, 5, 50, "MolarTeethWeight=1.99 MedianShift=75 (50)"},   // ... at most 75
                    MolarCase{1, 2, 15, "MolarTeethWeight=0.35 MedianShift=3 (15)"},    // 0.15 < c < 0.9: / 5
                    MolarCase{1, 1, 15, "MolarTeethWeight=1.38 MedianShift=25 (15)"},
                    MolarCase{5, 0, 15, "MolarTeethWeight=0.00 MedianShift=15 (15)"},   // no column difference
                    MolarCase{1, 9, 15, "MolarTeethWeight=0.02 MedianShift=15 (15)"},
                    MolarCase{6, 5, -15, "MolarTeethWeight=-1.00 MedianShift=15 (-15)"}));

TEST(AuxMolarMedianShiftEffect, NegativeFactorShiftsTheDarkTailByItsMagnitude)
{
    // A long dark tail below a bright majority: the median lies far above
    // the mean, so the shift lifts the tail.
    StageFixture f(40, 40);
    for (std::size_t i = 0; i < f.image.size(); ++i)
        f.image[i] = static_cast<std::int16_t>(i % 4 ? 3000 + static_cast<int>(i % 7) : static_cast<int>(i % 1000));
    EXPECT_EQ(kordex::auxiliary::MolarMedianShift(f.ctx, -60, nullptr), 1);
    // A shift of -60 lifts the dark pixels above 0, while the bright maximum stays at 3006.
    EXPECT_GT(*std::min_element(f.image.begin(), f.image.end()), 0);
    EXPECT_EQ(*std::max_element(f.image.begin(), f.image.end()), 3006);
}

TEST(AuxUnsharpMasks, PlainMaskAddsTheWeightedDifference)
{
    StageFixture f(5, 5);
    std::fill(f.image.begin(), f.image.end(), 100);
    f.At(2, 2) = 190;
    // Radius 1 box blur at the centre: (8 * 100 + 190) / 9 = 110 on each
    // axis pass: rows give 130 at (2,2) and 100 elsewhere, columns then
    // (100 + 130 + 100) / 3 = 110.
    EXPECT_EQ(kordex::auxiliary::PlainUnsharpMask(f.ctx, 1, 0.5f), 1);
    EXPECT_EQ(f.At(2, 2), 190 + 40);  // near((190 - 110) * 0.5)
    EXPECT_EQ(f.At(1, 2), 100 + kordex::NearClamped((100 - 110) * 0.5));
    // A radius of 0 or a weight of 0 turns the mask off, and the call returns 0.
    EXPECT_EQ(kordex::auxiliary::PlainUnsharpMask(f.ctx, 0, 0.5f), 0);
    EXPECT_EQ(kordex::auxiliary::PlainUnsharpMask(f.ctx, 3, 0.0f), 0);
}

TEST(AuxUnsharpMasks, AdaptiveMaskDumpsContourAndCoefficientsAndSkipsFlatImages)
{
    StageFixture flat(30, 30);
    std::fill(flat.image.begin(), flat.image.end(), 500);
    // A flat image has no contours, so the adaptive mask returns 0 and does nothing.
    EXPECT_EQ(kordex::auxiliary::AdaptiveUnsharpMask(flat.ctx, 7, 5, 50, 2.5f, 0.5f), 0);
    StageFixture f(60, 60);
    Phantom(f);
    const auto before = f.image;
    EXPECT_EQ(kordex::auxiliary::AdaptiveUnsharpMask(f.ctx, 3, 2, 10, 2.5f, 0.5f), 1);
    EXPECT_NE(f.image, before);
    ASSERT_EQ(f.dumps.size(), 2u);
    EXPECT_EQ(f.dumps[0], "5ausm_contour.raw");
    EXPECT_EQ(f.dumps[1], "5ausm_coeff.raw");
    const auto& coeff = f.dumped["5ausm_coeff.raw"];
    // The dumped coefficients all lie in 0..100.
    EXPECT_GE(*std::min_element(coeff.begin(), coeff.end()), 0);
    EXPECT_LE(*std::max_element(coeff.begin(), coeff.end()), 100);
}

TEST(AuxGamma, CurveKeepsTheEndsAndBendsTheMiddle)
{
    StageFixture f(11, 1);
    // The single row runs from 1000 to 2000 in steps of 100, so pixel 5 sits halfway through the
    // range.
    for (int x = 0; x < 11; ++x) f.At(x, 0) = static_cast<std::int16_t>(1000 + 100 * x);
    EXPECT_EQ(kordex::auxiliary::GammaCurve(f.ctx, 100), 1);  // exponent 2
    EXPECT_EQ(f.At(0, 0), 1000);
    EXPECT_EQ(f.At(10, 0), 2000);
    EXPECT_EQ(f.At(5, 0), 1000 + 250);  // 1000 * 0.5^2
    // A setting of 0 turns the curve off.
    EXPECT_EQ(kordex::auxiliary::GammaCurve(f.ctx, 0), 0);
    // An exponent below 0 stays inside the image's range.
    EXPECT_EQ(kordex::auxiliary::GammaCurve(f.ctx, -300), 1);
    for (int x = 0; x < 11; ++x) {
        EXPECT_GE(f.At(x, 0), 1000);
        EXPECT_LE(f.At(x, 0), 2000);
    }
}

TEST(AuxFinalRescale, SpreadsTo4095UnlessTheImageIsFlat)
{
    StageFixture flat(4, 4);
    // The 16 pixels hold 200..210 (i % 11 reaches 10 at i = 10), so their spread is only 10 and
    // the stage returns 0 without touching them.
    for (std::size_t i = 0; i < flat.image.size(); ++i) flat.image[i] = static_cast<std::int16_t>(200 + i % 11);
    const auto before = flat.image;
    EXPECT_EQ(kordex::auxiliary::FinalRescale(flat.ctx), 0);  // min + 10 = max
    EXPECT_EQ(flat.image, before);
    StageFixture f(4, 4);
    for (std::size_t i = 0; i < f.image.size(); ++i) f.image[i] = static_cast<std::int16_t>(100 + 10 * i);  // 100..250
    EXPECT_EQ(kordex::auxiliary::FinalRescale(f.ctx), 1);
    EXPECT_EQ(f.image[0], 0);
    EXPECT_EQ(f.image[15], 4095);
    // Pixel 1 is 110, 10 above the minimum of 100 over a spread of 150, so it becomes 4095 / 150 *
    // 10 rounded, which is 273.
    EXPECT_EQ(f.image[1], static_cast<int>(4095.0 / 150 * 10 + 0.49999));
}

TEST(AuxEqualisation, ChainLimitsReachDownToTheBottomOfTheRange)
{
    // A tenth of the pixels spread over 0..999, the rest crowded in 600..899.
    StageFixture wide(200, 200), middle(200, 200);
    for (StageFixture* f : {&wide, &middle})
        for (std::size_t i = 0; i < f->image.size(); ++i)
            f->image[i] = static_cast<std::int16_t>(i % 10 == 0 ? (i / 10) % 1000 : 600 + (i * 7) % 300);
    EXPECT_EQ(kordex::HistogramEqualisation(middle.ctx, 80), 1);       // 10..90 per cent
    EXPECT_EQ(kordex::HistogramEqualisation(wide.ctx, 80, 0.0, 99.0), 1);
    // Level 50 (5 per cent of the range) lies below the default interval and
    // stays; the chain's interval starts at 0 and moves it.
    EXPECT_EQ(middle.image[500], 50);
    EXPECT_NE(wide.image[500], 50);
}

class AuxChain : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.Ok());
        // The statistics file is placed in the temporary directory under the name
        // "$io$prcsstd.txt".
        output_.statisticsPath = dir_.File("$io$prcsstd.txt");
    }
    TempDir dir_;
    kordex::auxiliary::ChainOutput output_;
};

TEST_F(AuxChain, DefaultsWriteTheFullDumpSetAndTheStatisticsLine)
{
    StageFixture f(80, 60);
    Phantom(f);
    output_.dumps = true;
    EXPECT_EQ(kordex::auxiliary::RunInternalChain(f.ctx, AuxChainParams{}, output_), 1);
    const std::vector<std::string> expected = {"1normal.raw",       "2normal.raw",     "3median0.raw",
                                               "4median1.raw",      "5ausm_contour.raw", "5ausm_coeff.raw",
                                               "5aunsharp.raw",     "6histtrunk.raw"};
    EXPECT_EQ(f.dumps, expected);
    // rfind with position 0 only tests whether the line starts with "MolarTeethWeight=".
    EXPECT_EQ(ReadFirstLine(output_.statisticsPath).rfind("MolarTeethWeight=", 0), 0u);
    // The final rescale spreads the result over the full 0..4095 range.
    EXPECT_EQ(*std::min_element(f.image.begin(), f.image.end()), 0);
    EXPECT_EQ(*std::max_element(f.image.begin(), f.image.end()), 4095);
    // The first dump is the inverted, floored image: its minimum is 0.
    const auto& normal = f.dumped["1normal.raw"];
    EXPECT_EQ(*std::min_element(normal.begin(), normal.end()), 0);
}

TEST_F(AuxChain, WithoutDumpsTheStatisticsFileIsDeletedAndNotWritten)
{
    test_support::WriteText(output_.statisticsPath, "old\n");
    StageFixture f(40, 40);
    Phantom(f);
    // With no dump callback, the stale statistics file is removed and no new one is written.
    f.ctx.dump = nullptr;
    AuxChainParams p;
    p.medianShift = 0;
    EXPECT_EQ(kordex::auxiliary::RunInternalChain(f.ctx, p, output_), 1);
    EXPECT_FALSE(platform::FileExists(output_.statisticsPath));
}

TEST_F(AuxChain, NegativeMedianShiftWritesTheFixedWeight)
{
    StageFixture f(40, 40);
    Phantom(f);
    output_.dumps = true;
    AuxChainParams p;
    // A negative shift writes the fixed weight -1.00 and uses the shift's magnitude, 20.
    p.medianShift = -20;
    kordex::auxiliary::RunInternalChain(f.ctx, p, output_);
    EXPECT_EQ(ReadFirstLine(output_.statisticsPath), "MolarTeethWeight=-1.00 MedianShift=20 (-20)");
}

TEST_F(AuxChain, ImageFlatAfterTheChainIsNotRescaled)
{
    StageFixture f(30, 30);
    for (std::size_t i = 0; i < f.image.size(); ++i) f.image[i] = static_cast<std::int16_t>(3000 + i % 3);
    AuxChainParams p;
    // All four truncation percentages are 0, so no truncation widens the tiny spread before the
    // final rescale.
    p.histTrunkDark0 = p.histTrunkLight0 = p.histTrunkDark = p.histTrunkLight = 0;
    EXPECT_EQ(kordex::auxiliary::RunInternalChain(f.ctx, p, output_), 1);
    // Inverted (1093..1095), floored to 0..2 and left there: no stretch to 4095.
    EXPECT_LE(*std::max_element(f.image.begin(), f.image.end()), 10);
}

TEST_F(AuxChain, StepsThatAreOffLeaveTheirDumpsOutAndAnAbortStops)
{
    StageFixture f(40, 40);
    Phantom(f);
    AuxChainParams p;
    p.medianShift = 0;
    // With medianShift and afuMaskR1 set to 0, the median dumps and the adaptive-mask dumps are
    // left out of the list.
    p.afuMaskR1 = 0;
    EXPECT_EQ(kordex::auxiliary::RunInternalChain(f.ctx, p, output_), 1);
    const std::vector<std::string> expected = {"1normal.raw", "2normal.raw", "5aunsharp.raw", "6histtrunk.raw"};
    EXPECT_EQ(f.dumps, expected);

    StageFixture aborted(40, 40);
    Phantom(aborted);
    // The abort state is set before the call, so the chain stops after its first dump and returns
    // 0.
    aborted.abortState = 1;
    EXPECT_EQ(kordex::auxiliary::RunInternalChain(aborted.ctx, AuxChainParams{}, output_), 0);
    EXPECT_EQ(aborted.dumps, std::vector<std::string>{"1normal.raw"});
}

TEST_F(AuxChain, ResultDoesNotDependOnTheThreadCount)
{
    // The fixtures are identical except for their thread counts of 1 and 3. Each gets the same
    // phantom, so any difference in the results comes from how the work is split.
    StageFixture one(70, 50, 1), three(70, 50, 3);
    Phantom(one);
    Phantom(three);
    kordex::auxiliary::RunInternalChain(one.ctx, AuxChainParams{}, output_);
    kordex::auxiliary::RunInternalChain(three.ctx, AuxChainParams{}, output_);
    EXPECT_EQ(one.image, three.image);
}

}  // namespace
