// Directional and weighted smoothing and the intrinsic sharpening against
// plain per-pixel references of their rules: sector means by integer
// division, the closest line (Tag 1) or sector pair (Tag 0) with
// first-on-ties, the weighted blend; the weighted disc sums in disc order;
// the sharpening's contour and level tables entry by entry, and only pixels
// at least Rad away from every edge changed. Random images over the full 16-bit range and over
// a few levels (where ties are common), radii from the smallest to the
// largest the tables take, odd shapes, weights that need 64-bit products,
// extreme thresholds and difference control.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/exact_math.h"
#include "processing/box_smooth.h"
#include "processing/histogram.h"
#include "processing/smoothing_steps.h"
#include "stage_fixture.h"
#include "support/synthetic_image.h"

namespace {

using kordex::SmoothingControl;
using test_support::RandomSamples;
using kordex::WeightCurve;

// Copies src, then rewrites only the pixels at least rad from every edge; each gets the integer
// means of its eight angular sectors of the disc, a target picked from those means by tag, and a
// blend toward it by the weight in 1/1024 units.
std::vector<std::int16_t> DirectionalReference(const std::vector<std::int16_t>& src, int w, int h, int rad, int tag,
                                               const SmoothingControl& control)
{
    std::array<std::vector<std::array<int, 2>>, 8> sectors;
    for (int y = -rad; y <= rad; ++y)
        for (int x = -rad; x <= rad; ++x) {
            // The centre is left out, and so is any offset outside the disc; at rad 1 only the
            // four axis neighbours remain, so at most four of the eight sectors hold an offset.
            if ((x == 0 && y == 0) || x * x + y * y > rad * rad) continue;
            // Shifting atan2 by π/8 and π and dividing by π/4 gives eight 45° sectors centred on
            // the axes and diagonals. For example, offset (1,0) gives 4.5, so sector 4, and (-1,0)
            // gives 8.5, so sector 0; opposite directions always differ by 4.
            const int s = static_cast<int>((std::atan2(static_cast<double>(y), static_cast<double>(x)) + M_PI / 8 + M_PI) /
                                           (M_PI / 4)) % 8;
            sectors[static_cast<std::size_t>(s)].push_back({x, y});
        }
    std::vector<std::int16_t> out = src;
    for (int y = rad; y < h - rad; ++y)
        for (int x = rad; x < w - rad; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            const int v = src[i];
            int mean[8];
            for (int k = 0; k < 8; ++k) {
                int sum = 0;
                for (const auto& o : sectors[static_cast<std::size_t>(k)])
                    sum += src[static_cast<std::size_t>(y + o[1]) * w + x + o[0]];
                // Integer division truncates toward zero, so a sum of -7 over 2 offsets gives -3,
                // not -4.
                mean[k] = sum / static_cast<int>(sectors[static_cast<std::size_t>(k)].size());
            }
            int target;
            // Tag 1 takes the four lines through the pixel (sector t with t+4) and keeps the line
            // mean closest to v; the strict < keeps the first line on ties.
            if (tag == 1) {
                target = (mean[0] + mean[4]) / 2;
                for (int t = 1; t < 4; ++t) {
                    const int l = (mean[t] + mean[t + 4]) / 2;
                    if (std::abs(l - v) < std::abs(target - v)) target = l;
                }
            } else {
                // Tag 0 first finds the sector mean closest to v (first on ties). It then pairs
                // that sector with k+3, k+4 and k+5 and keeps k+3 unless a later pair is strictly
                // closer.
                int k = 0;
                for (int t = 1; t < 8; ++t)
                    if (std::abs(mean[t] - v) < std::abs(mean[k] - v)) k = t;
                target = (mean[k] + mean[(k + 3) % 8]) / 2;
                for (int j : {(k + 4) % 8, (k + 5) % 8}) {
                    const int pair = (mean[k] + mean[j]) / 2;
                    if (std::abs(pair - v) < std::abs(target - v)) target = pair;
                }
            }
            // With a density image and a curve, the weight comes from the curve at this pixel's
            // density and is capped at 1024; otherwise the plain weight holds.
            std::int64_t m = control.weight;
            if (control.density && control.positive)
                m = std::min<std::int64_t>(control.positive->Weight(control.density[i], control.weight), 1024);
            // The 64-bit product covers weights such as -5000000 times differences up to 65535.
            // The arithmetic shift floors: target-v = 10 and m = 256 give (2560+511)>>10 = 2, so
            // v+2.
            out[i] = platform::Wrap16((((static_cast<std::int64_t>(target) - v) * m + 511) >> 10) + v);
        }
    return out;
}

// tag picks the directional rule, or is the threshold for the weighted one; threads goes to the
// fixture.
struct SmoothingCase {
    int width, height, rad, tag;
    std::int64_t weight;
    int lo, hi;  // sample range
    bool control;
    int threads;
};

using Step = kordex::StageResult (*)(const kordex::StageContext&, int rad, int tag, const SmoothingControl&);
using ReferenceStep = std::vector<std::int16_t> (*)(const std::vector<std::int16_t>&, int w, int h, int rad, int tag,
                                                    const SmoothingControl&);

// A random image (and density image) of the case, the step on it, and the
// reference on the same input.
void ExpectTheReference(const SmoothingCase& c, RandomSamples& random, Step step, ReferenceStep reference)
{
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " rad " << c.rad << " tag " << c.tag
                                      << " weight " << c.weight << " range " << c.lo << ".." << c.hi);
    test_support::StageFixture f(c.width, c.height, c.threads);
    // The image and the density are drawn independently from the same [lo, hi] range.
    f.SetImage(random.Uniform(f.image.size(), c.lo, c.hi));
    const std::vector<std::int16_t> density = random.Uniform(f.image.size(), c.lo, c.hi);
    const WeightCurve curve(500, 1500, 2500, 0.3f, 2.5f);
    SmoothingControl control;
    control.weight = c.weight;
    if (c.control) {
        control.density = density.data();
        control.positive = &curve;
    }
    // The reference runs first because the step rewrites f.image in place.
    const auto expected = reference(f.image, c.width, c.height, c.rad, c.tag, control);
    // The step must report success (1) and leave the abort state at 0.
    ASSERT_EQ(step(f.ctx, c.rad, c.tag, control), 1);
    EXPECT_EQ(f.image, expected);
    EXPECT_EQ(f.abortState, 0);
}

TEST(DirectionalSmoothing, MatchesThePlainRule)
{
    // The cases cover the full 16-bit range, three to five levels where ties are common, negative
    // and very large weights, and density control.
    const SmoothingCase cases[] = {
        {64, 48, 2, 0, 256, -32768, 32767, false, 2},
        {64, 48, 2, 1, 256, -32768, 32767, false, 1},
        {97, 53, 3, 1, 256, 0, 4, false, 2},
        {97, 53, 4, 0, 256, 0, 4, false, 3},
        {300, 41, 4, 0, -256, 900, 1100, false, 2},
        {531, 37, 5, 1, 1024, -40, 40, false, 2},
        {531, 37, 6, 0, 1024, -32768, 32767, false, 2},
        {80, 80, 10, 0, 30000, -32768, 32767, false, 2},
        {80, 80, 10, 1, -5000000, 0, 3, false, 2},
        {71, 70, 17, 0, 512, -2000, 2000, false, 2},
        {71, 70, 17, 1, 512, 0, 2, false, 1},
        {9, 9, 4, 0, 256, -32768, 32767, false, 1},   // one pixel far enough from every edge
        {300, 40, 4, 0, 256, 0, 3000, true, 2},
        {300, 40, 3, 1, 90000, 0, 3000, true, 2},
    };
    // A fixed seed makes every failing image reproducible.
    RandomSamples random(7);
    for (const auto& c : cases) ExpectTheReference(c, random, kordex::DirectionalSmoothing, DirectionalReference);
}

// Samples closer to v than t1 count fully; those from t1 up to t2 count with a weight falling
// linearly from 1; all others are ignored. A pixel whose total weight stays near zero keeps v.
std::vector<std::int16_t> WeightedReference(const std::vector<std::int16_t>& src, int w, int h, int rad, int tag,
                                            const SmoothingControl& control)
{
    // llabs on a long long keeps the most negative 32-bit tag from overflowing.
    const std::int64_t threshold = std::llabs(static_cast<long long>(tag));
    // For tag -50, t1 = 25 and t2 = 50; for an odd tag such as -3, t2 = 2, not 3. Tag -1 gives t1
    // = t2 = 0, so no sample passes.
    const std::int64_t t1 = threshold / 2, t2 = 2 * (threshold / 2);
    std::vector<std::int16_t> out = src;
    for (int y = rad; y < h - rad; ++y)
        for (int x = rad; x < w - rad; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            const int v = src[i];
            double sum = 0, total = 0;
            for (int dy = -rad; dy <= rad; ++dy)
                for (int dx = -rad; dx <= rad; ++dx) {
                    if (dx * dx + dy * dy > rad * rad) continue;
                    const int s = src[static_cast<std::size_t>(y + dy) * w + x + dx];
                    const std::int64_t d = std::abs(s - v);
                    if (d < t1) {
                        sum += s;
                        total += 1;
                    } else if (d < t2) {
                        // This is only reached when t1 > 0. For t1 = 25 and d = 30, u = 1 - 5/25 =
                        // 0.8.
                        const double u = 1.0 - static_cast<double>(d - t1) / static_cast<double>(t1);
                        // Each weighted sample is rounded before it is summed; the totals stay in
                        // double.
                        sum += platform::Near(u * s);
                        total += u;
                    }
                }
            if (total > 0.00001) {
                std::int64_t m = control.weight;
                if (control.density && control.positive)
                    m = std::min<std::int64_t>(control.positive->Weight(control.density[i], control.weight), 1024);
                const std::int64_t mean = kordex::NearClamped(sum / total);
                // For v = 100, mean = 90 and m = 256, (2560-512)>>10 = 2, so 100-2-1 = 97.
                out[i] = platform::Wrap16(v - ((m * (v - mean) - 512) >> 10) - 1);
            }
        }
    return out;
}

TEST(WeightedSmoothing, MatchesThePlainRule)
{
    const SmoothingCase cases[] = {
        {64, 48, 1, -1, 256, -32768, 32767, false, 2},  // threshold 1: T1 = 0, nothing changes
        {64, 48, 1, -2, 256, 0, 3, false, 1},
        {97, 53, 2, -3, 256, -32768, 32767, false, 2},
        {300, 41, 3, -50, 1024, 900, 1100, false, 3},
        {531, 37, 5, -400, -256, -2000, 2000, false, 2},
        {80, 80, 10, -100001, 512, -32768, 32767, false, 2},
        {80, 80, 10, -2147483647 - 1, 512, -32768, 32767, false, 2},
        {71, 70, 18, -120, 30000, 0, 300, false, 2},
        {11, 11, 5, -60, 256, 0, 100, false, 1},  // one pixel far enough from every edge
        {300, 40, 4, -200, 256, 0, 3000, true, 2},
    };
    // The seed differs from the directional test's, so each test draws its own images.
    RandomSamples random(9);
    for (const auto& c : cases) ExpectTheReference(c, random, kordex::WeightedSmoothing, WeightedReference);
}

// Both radii must make the step return -1, set the abort state to -1 and leave the image as it
// was.
TEST(DirectionalSmoothing, RadiusWithAnEmptyOrOverfullSectorFailsTheRun)
{
    for (const int rad : {1, 18}) {
        SCOPED_TRACE(rad);
        test_support::StageFixture f(64, 64);
        // A repeating ramp, so the image is not flat.
        for (std::size_t i = 0; i < f.image.size(); ++i) f.image[i] = static_cast<std::int16_t>(i % 97);
        const auto before = f.image;
        SmoothingControl control;
        control.weight = 256;
        EXPECT_EQ(kordex::DirectionalSmoothing(f.ctx, rad, 0, control), -1);
        EXPECT_EQ(f.abortState, -1);
        EXPECT_EQ(f.image, before);
    }
}

// The sine table of the rules over lo..hi with start share a and top share
// b, and its lookup.
std::vector<double> PlainSineTable(int lo, int hi, double a, double b, double p0, double p1)
{
    // The sine from p0 to p1 fills entries s..e, is normalised there to 0..1 by its own min and
    // max, and is held flat beyond. With n = 100, a = 0 and b = 50, s = 0, e = 49, and entries
    // 50..99 copy entry 49.
    const int n = hi - lo + 1;
    const int s = static_cast<int>(a * n / 100), e = n - static_cast<int>(b * n / 100) - 1;
    std::vector<double> t(static_cast<std::size_t>(n));
    for (int j = s; j <= e; ++j) t[static_cast<std::size_t>(j)] = std::sin(p0 + (p1 - p0) * (j - s) / (e - s));
    const auto [mn, mx] = std::minmax_element(t.begin() + s, t.begin() + e + 1);
    const double low = *mn, high = *mx;
    for (int j = s; j <= e; ++j) t[static_cast<std::size_t>(j)] = (t[static_cast<std::size_t>(j)] - low) / (high - low);
    for (int j = 0; j < s; ++j) t[static_cast<std::size_t>(j)] = t[static_cast<std::size_t>(s)];
    for (int j = e + 1; j < n; ++j) t[static_cast<std::size_t>(j)] = t[static_cast<std::size_t>(e)];
    return t;
}

double Lookup(const std::vector<double>& t, int lo, int x)
{
    const int n = static_cast<int>(t.size());
    // The lookup clamps to the table. With lo = 100 and n = 10, x = 100 gives t[0], x = 105 gives
    // t[5], and x = 130 gives t[9].
    if (x - lo < 1) return t.front();
    if (x - lo < n - 1) return t[static_cast<std::size_t>(x - lo)];
    return t.back();
}

std::vector<std::int16_t> Box(const std::vector<std::int16_t>& src, int w, int h, int r)
{
    // The library's own box smoothing, on one thread, into a fresh vector.
    std::vector<std::int16_t> out(src.size());
    kordex::BoxSmoothInto(w, h, r, src.data(), out.data(), nullptr, 1);
    return out;
}

// f8 scales the second radius and f9 the second gain.
struct IntrinsicCase {
    int width, height, rad, weight;
    float f8, f9;
    int threads;
};

// The rules step by step on a copy; the smoothing and the histogram cut are
// the library's own (tested on their own).
std::vector<std::int16_t> IntrinsicReference(const std::vector<std::int16_t>& src, const IntrinsicCase& c,
                                             const kordex::IpParams& p)
{
    // The contour image is |box(r) - box(2r)|, smoothed again with radius 2r + r/3; r = 3 gives 7,
    // and r = 2 gives 4.
    const int w = c.width, h = c.height, r = c.rad;
    const std::vector<std::int16_t> box1 = Box(src, w, h, r), box2 = Box(src, w, h, 2 * r);
    test_support::StageFixture contour(w, h, 1);
    for (std::size_t i = 0; i < src.size(); ++i) contour.image[i] = static_cast<std::int16_t>(std::abs(box1[i] - box2[i]));
    kordex::BoxSmooth(w, h, 2 * r + r / 3, contour.image.data(), nullptr, 1);
    int mn, mx, lo, hi;
    // The four outputs are not read; the tables below use contour.image as it stands after the
    // call.
    kordex::HistogramCut(contour.ctx, 0.01, 0.01, false, &mn, &mx, &lo, &hi);
    const std::vector<std::int16_t>& cImage = contour.image;
    const std::vector<std::int16_t> b = Box(src, w, h, r + 1);
    int levelLo, levelHi;
    std::vector<double> level;
    // Below radius 6, the level table spans fixed parameter levels up to three quarters of the way
    // from water to bone, capped at c3oMax; from radius 6 on, it spans B's own range.
    if (r < 6) {
        levelLo = p.c3oAir;
        levelHi = std::min(p.c3oWat + static_cast<int>(0.75 * (p.c3oBon - p.c3oWat)), p.c3oMax);
        level = PlainSineTable(levelLo, levelHi, 0, 0, -0.5235984, 4.2411466);
    } else {
        levelLo = *std::min_element(b.begin(), b.end());
        levelHi = *std::max_element(b.begin(), b.end());
        level = PlainSineTable(levelLo, levelHi, 0, 0, -0.7853975, 3.1415901);
    }
    // From 85% of the table on, entries fall linearly to 0. With n = 100, o = 85 and top = 14,
    // entry 92 is half of entry 85 and entry 99 is 0.
    const int n = static_cast<int>(level.size()), o = static_cast<int>(n * 0.85), top = n - o - 1;
    for (int j = 1; j <= top; ++j) level[static_cast<std::size_t>(o + j)] = (1.0 - static_cast<double>(j) / top) * level[static_cast<std::size_t>(o)];
    const int cLo = *std::min_element(cImage.begin(), cImage.end());
    const int cHi = *std::max_element(cImage.begin(), cImage.end());
    // Over C's whole range: the sine over the lower half, the upper half 0.
    const std::vector<double> cont = PlainSineTable(cLo, cHi, 0, 50, 1.570795, 4.712385);
    // Weight 100 gives f = 6; with f9 = 0.5, g = 3.
    const double f = c.weight * 0.06, g = c.weight * 0.06 * static_cast<double>(c.f9);
    // With r = 3 and f8 = 0.8, 3.2 rounds to 3. A zero f9 or a negative weight makes g ≤ 0, which
    // drops the second term.
    const int r2 = platform::Near((r + 1) * static_cast<double>(c.f8));
    const bool second = r2 > 0 && g > 0;
    const std::vector<std::int16_t> b2 = second ? Box(src, w, h, r2) : std::vector<std::int16_t>();
    std::vector<std::int16_t> out = src;
    for (int y = r; y < h - r; ++y)
        for (int x = r; x < w - r; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            // Pixels where either table gives 0 are left untouched.
            const double wt = Lookup(cont, cLo, cImage[i]) * Lookup(level, levelLo, b[i]);
            if (wt <= 0) continue;
            const int v = src[i];
            // The cast truncates toward zero; the sum stays 64-bit until Wrap16.
            std::int64_t value = v + static_cast<std::int64_t>(wt * (v - b[i]) * f);
            if (second) value += static_cast<std::int64_t>(g * wt * (v - b2[i]));
            out[i] = platform::Wrap16(value);
        }
    return out;
}

TEST(IntrinsicSharpening, MatchesThePlainRuleAndLeavesTheBorder)
{
    const IntrinsicCase cases[] = {
        {24, 16, 2, 100, 1.0f, 0.0f, 1},  // no second radius: G = 0
        {24, 16, 2, 100, 1.0f, 0.0f, 3},
        {64, 48, 3, 50, 0.8f, 0.5f, 2},
        {97, 61, 4, 25, 1.5f, 1.2f, 2},
        {120, 90, 7, 40, 0.6f, 0.9f, 2},  // the level table over B's range
        {60, 45, 6, -20, 1.0f, 1.0f, 1},  // a negative weight: no second radius
    };
    RandomSamples random(11);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " rad " << c.rad << " W " << c.weight
                                          << " threads " << c.threads);
        test_support::StageFixture f(c.width, c.height, c.threads);
        f.SetImage(test_support::DiscsOnRamp(c.width, c.height, 900, random));
        const std::vector<std::int16_t> before = f.image;
        const auto expected = IntrinsicReference(before, c, f.params);
        // The step is built from the case's radius, weight, f8 and f9, so it matches the
        // reference.
        kordex::UsmStep step{-c.rad, 2, 0, 0, c.weight, 1.0f, 1.0f, c.f8, c.f9};
        ASSERT_EQ(kordex::IntrinsicSharpening(f.ctx, c.rad, step), 1);
        EXPECT_EQ(f.image, expected);
        // The step must change some pixels, and none within rad of an edge.
        int changed = 0, borderChanged = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const bool differs = f.At(x, y) != before[static_cast<std::size_t>(y) * c.width + x];
                const bool border = x < c.rad || y < c.rad || x >= c.width - c.rad || y >= c.height - c.rad;
                changed += differs;
                borderChanged += differs && border;
            }
        EXPECT_GT(changed, 0);
        EXPECT_EQ(borderChanged, 0);
    }
}

constexpr int kFaintEdge = 100;

TEST(IntrinsicSharpening, AContourOfTenToNineteenLevelsHasItsTable)
{
    // A faint edge: C spans 10 to 19 levels, so the lower half alone would
    // hold fewer than 10 and could not be built.
    test_support::StageFixture f(30, 20, 2);
    // The left half is 100 and the right half is 200, a single faint step.
    f.SetImage(test_support::Pattern(30, 20, [](int x, int) { return x < 15 ? 100 : 100 + kFaintEdge; }));
    const IntrinsicCase c{30, 20, 2, 100, 1.0f, 0.0f, 2};
    {
        // The precondition, measured as the step measures it.
        const std::vector<std::int16_t> b1 = Box(f.image, 30, 20, 2), b2 = Box(f.image, 30, 20, 4);
        test_support::StageFixture contour(30, 20, 1);
        for (std::size_t i = 0; i < b1.size(); ++i) contour.image[i] = static_cast<std::int16_t>(std::abs(b1[i] - b2[i]));
        // The same smoothing radius as the rule uses: 2·2 + 2/3 = 4.
        kordex::BoxSmooth(30, 20, 4, contour.image.data(), nullptr, 1);
        int mn, mx, lo, hi;
        kordex::HistogramCut(contour.ctx, 0.01, 0.01, false, &mn, &mx, &lo, &hi);
        const auto [cmin, cmax] = std::minmax_element(contour.image.begin(), contour.image.end());
        // C's span must be 10 to 19 levels, the range this test targets.
        ASSERT_GE(*cmax - *cmin + 1, 10);
        ASSERT_LT(*cmax - *cmin + 1, 20);
    }
    const auto expected = IntrinsicReference(f.image, c, f.params);
    // The same step as the reference case: radius 2, weight 100, f8 1, no second radius.
    kordex::UsmStep step{-2, 2, 0, 0, 100, 1.0f, 1.0f, 1.0f, 0.0f};
    EXPECT_EQ(kordex::IntrinsicSharpening(f.ctx, 2, step), 1);
    EXPECT_EQ(f.image, expected);
}

}  // namespace
