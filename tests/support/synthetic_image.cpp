// The recipes of the named images are kept draw for draw: tests compare
// results measured on them, so the order of the draws is part of each recipe.
#include "support/synthetic_image.h"

#include <algorithm>
#include <cmath>

namespace test_support {

// The distribution is built anew on each call. Its samples therefore depend only on the engine's
// state, which is shared by every method of this object and advanced in call order, one
// distribution call per sample in frame order.
std::vector<std::int16_t> RandomSamples::Uniform(std::size_t count, int lo, int hi)
{
    std::uniform_int_distribution<int> sample(lo, hi);
    std::vector<std::int16_t> samples(count);
    for (auto& v : samples) v = static_cast<std::int16_t>(sample(engine_));
    return samples;
}

std::vector<std::int16_t> RandomSamples::WithExtremes(std::size_t count)
{
    // k is 0 or 1 a quarter of the time each, which gives the two extremes. Only for k of 2 or 3
    // is any drawn, so the number of engine calls per sample varies, and the samples after an
    // extreme come out shifted.
    std::uniform_int_distribution<int> pick(0, 3), any(-32768, 32767);
    std::vector<std::int16_t> samples(count);
    for (auto& v : samples) {
        const int k = pick(engine_);
        v = static_cast<std::int16_t>(k == 0 ? -32768 : k == 1 ? 32767 : any(engine_));
    }
    return samples;
}

std::vector<std::int16_t> RandomSamples::Speckled(std::size_t count, int lo, int hi, int oneIn, std::int16_t speck)
{
    // chance is drawn first for every sample and level only when chance misses, so with oneIn 4
    // about one sample in four is speck. oneIn must be at least 1, and 1 makes every sample speck.
    std::uniform_int_distribution<int> level(lo, hi), chance(0, oneIn - 1);
    std::vector<std::int16_t> samples(count);
    for (auto& v : samples) v = chance(engine_) == 0 ? speck : static_cast<std::int16_t>(level(engine_));
    return samples;
}

std::vector<std::uint16_t> RandomSamples::TwelveBit(std::size_t count)
{
    std::vector<std::uint16_t> samples(count);
    // Masking keeps the low twelve bits of each 32-bit draw, so every sample lies in 0..4095.
    for (auto& s : samples) s = static_cast<std::uint16_t>(engine_() & 0x0FFF);
    return samples;
}

std::vector<double> Ramp(int width, int height, double first, double last)
{
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::vector<double> v(n);
    // n - 1 is the divisor, so width x height must be at least two. Example: 2 x 2 from 0 to 3
    // steps by i/3, giving 0, 1, 2, 3.
    for (std::size_t i = 0; i < n; ++i)
        v[i] = first + (last - first) * static_cast<double>(i) / static_cast<double>(n - 1);
    return v;
}

std::vector<std::uint16_t> TwoTeethPhantom(int width, int height, std::uint32_t seed, double hotShare)
{
    Lcg noise(seed);
    std::vector<std::uint16_t> image(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // u and v run over [0, 1) in steps of 1/width and 1/height, so the shapes scale with
            // the frame size.
            const double u = static_cast<double>(x) / width;
            const double v = static_cast<double>(y) / height;
            double value = 600.0 + 400.0 * u + 200.0 * v;
            // The two ellipses are centred at u 0.3 and 0.7 and v 0.55, with half-axes 0.15 and
            // 0.35. The rise is 1800 at the centre and falls to 900 at the rim, and inside r <
            // 0.15 the pulp takes 700 off. Example at u 0.3, v 0.55: 600 + 120 + 110 + 1800 - 700
            // = 1930.
            for (const double cx : {0.3, 0.7}) {
                const double dx = (u - cx) / 0.15;
                const double dy = (v - 0.55) / 0.35;
                const double r = dx * dx + dy * dy;
                if (r < 1.0) value += 1800.0 * (1.0 - 0.5 * r);
                if (r < 0.15) value -= 700.0;
            }
            // The band replaces everything computed before it, but noise and hot pixels still
            // apply after it.
            if (v < 0.15) value = 3600.0;
            // Normal takes twelve draws per pixel. When hotShare > 0, Uniform takes one more,
            // whether or not the pixel turns hot. This draw order fixes the pixels each seed
            // gives.
            value += 15.0 * noise.Normal();
            if (hotShare > 0.0 && noise.Uniform() < hotShare) value = 4095.0;
            image[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
                static_cast<std::uint16_t>(std::lround(value));
        }
    }
    return image;
}

std::vector<unsigned short> EllipseRadiograph(int width, int height)
{
    Lcg noise(12345);
    return Pattern<unsigned short>(width, height, [&](int x, int y) {
        // The grain is drawn first for every pixel, before any branch, so each pixel takes exactly
        // one draw in frame order.
        const int grain = noise.TopBits(6);
        const double ex = (x - width / 2.0) / (width / 4.0);
        const double ey = (y - height / 2.0) / (height / 3.0);
        // height / 4 is integer division. Rows at or above it get no attenuation, so away from the
        // ellipse they come out at 3640 plus grain. The ellipse spans rows height/6 to 5height/6
        // and reaches into that band, where a is 1.2 and the value is about 1084 + 40 + grain.
        double a = y > height / 4 ? 0.4 + 0.6 * y / height + 0.1 * std::sin(x * 0.3) * std::sin(y * 0.2) : 0.0;
        if (ex * ex + ey * ey < 1.0) a += 1.2;
        return 3600.0 * std::exp(-a) + 40.0 + static_cast<double>(grain);
    });
}

std::vector<std::int16_t> ToothStripes(int width, int height)
{
    Lcg noise(7);
    return Pattern(width, height, [&](int x, int y) {
        // Integer division groups columns by twelve: 0..11 give 900, 12..23 give 2600, and so on.
        const int tooth = (x / 12) % 2 ? 2600 : 900;
        // Example: column 12 at row 75 gives 2600 + 1500 = 4100 before noise, which is clipped to
        // 4095.
        return std::min(4095, tooth + 20 * y + noise.TopBits(5));
    });
}

std::vector<std::int16_t> DiscsOnRamp(int width, int height, int amplitude, RandomSamples& random)
{
    const int w = width, h = height;
    return Pattern(w, h, [&](int x, int y) {
        const int dx = x - w / 3, dy = y - h / 2, ex = x - 2 * w / 3;
        // The ramp uses integer arithmetic. With amplitude 1000 and width 100, column 50 gives
        // -1000 + 500 = -500.
        int v = -amplitude + amplitude * x / w;
        // The left disc has a radius of about h/3 around (w/3, h/2), and the right one about h/4
        // around (2w/3, h/2). Where they overlap, both add.
        if (dx * dx + dy * dy < h * h / 9) v += amplitude;
        if (ex * ex + dy * dy < h * h / 16) v += amplitude / 2;
        // Each pixel takes one Int call from the caller's random. The noise continues that
        // source's sequence, so it depends on what the caller drew before.
        return v + random.Int(-amplitude / 40, amplitude / 40);
    });
}

std::vector<double> WavyTexture(int width, int height)
{
    return Pattern<double>(width, height, [](int x, int y) {
        // The last term steps through 0, 0.02, .. 0.08 with (7x + 13y) mod 5, a fixed grain
        // without randomness.
        return 0.5 + 0.3 * std::sin(x * 0.37) * std::cos(y * 0.23) + 0.1 * ((x * 7 + y * 13) % 5) / 5.0;
    });
}

}  // namespace test_support
