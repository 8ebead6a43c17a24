// Synthetic frames and images for the tests and the benchmarks: the one place
// that makes pixels.
//
// Every function here is deterministic: the same arguments give the same
// pixels on every run, so tests may assert exact values on them. What comes
// from Lcg is the same on every platform too; RandomSamples follows the
// standard library's distribution.
// Images are returned as vectors of width x height samples in frame order
// (row by row, x fastest); the caller owns them. The sources are plain
// objects without locks: use one from one thread.
//
// - Lcg and RandomSamples are the two number sources.
// - Pattern and Ramp compute each pixel from its position.
// - The named images (TwoTeethPhantom, EllipseRadiograph, ToothStripes,
//   DiscsOnRamp, WavyTexture) are the test data several expectations were
//   measured on; their recipes stay as they are.
// - IntraoralImage, SensorSamples and SensorLevels come from the virtual
//   sensor's phantom and model, for work that wants realistic data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "acquisition/virtual_sensor/virtual_sensor_settings.h"

namespace test_support {

// The 32-bit linear congruential generator x' = 1664525 x + 1013904223: the
// same numbers on every platform and standard library.
class Lcg {
public:
    explicit Lcg(std::uint32_t seed) : state_(seed) {}
    // The next state.
    std::uint32_t Next()
    {
        state_ = state_ * 1664525u + 1013904223u;
        return state_;
    }
    // The top bits (1..31) of the next state: 0 .. 2^bits - 1.
    int TopBits(int bits) { return static_cast<int>(Next() >> (32 - bits)); }
    // Uniform in [0, 1) from the top 24 bits of the next state.
    double Uniform() { return (Next() >> 8) / 16777216.0; }
    // Roughly normal with mean 0 and deviation 1: the sum of twelve uniforms
    // minus 6.
    double Normal()
    {
        double s = 0.0;
        for (int i = 0; i < 12; ++i) s += Uniform();
        return s - 6.0;
    }

private:
    std::uint32_t state_;
};

// Uniform random samples from std::mt19937 and std::uniform_int_distribution,
// one draw per sample in frame order.
class RandomSamples {
public:
    explicit RandomSamples(std::uint32_t seed) : engine_(seed) {}

    // One number in lo..hi.
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(engine_); }
    // count samples in lo..hi (within the 16-bit signed range).
    std::vector<std::int16_t> Uniform(std::size_t count, int lo, int hi);
    // count samples of which about a quarter are -32768, a quarter 32767 and
    // the rest anywhere in the 16-bit signed range: the sums and differences
    // at the edges of every accumulator.
    std::vector<std::int16_t> WithExtremes(std::size_t count);
    // count samples in lo..hi, except about one in oneIn, which is speck.
    std::vector<std::int16_t> Speckled(std::size_t count, int lo, int hi, int oneIn, std::int16_t speck);
    // count 12-bit sensor samples (the low twelve bits of the engine's draws).
    std::vector<std::uint16_t> TwelveBit(std::size_t count);

private:
    std::mt19937 engine_;
};

// width x height samples of type T, value(x, y) each.
template <typename T = std::int16_t, typename F>
std::vector<T> Pattern(int width, int height, F value)
{
    std::vector<T> image(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    std::size_t i = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image[i++] = static_cast<T>(value(x, y));
    return image;
}

// width x height doubles (at least two) rising in frame order from first
// (the first pixel) to last (the last pixel) in equal steps.
std::vector<double> Ramp(int width, int height, double first, double last);

// A radiograph-like 12-bit frame: a smooth background, two bright "teeth"
// ellipses with a darker pulp, a bright band of open field at the top, and
// Lcg(seed) noise of about 15 grey levels. hotShare > 0 adds hot pixels
// (4095) at about that share of the pixels, which takes one more draw per
// pixel; 0 adds none.
std::vector<std::uint16_t> TwoTeethPhantom(int width, int height, std::uint32_t seed = 7, double hotShare = 0.0);

// A small radiograph for the enhancement: bright air in the top quarter, a
// dense, dark tooth-like ellipse in the middle, a bone-like gradient with texture
// below, and 0..63 grey levels of Lcg(12345) noise.
std::vector<unsigned short> EllipseRadiograph(int width, int height);

// Stripes twelve columns wide alternating 900 and 2600, rising 20 per row,
// plus 0..31 of Lcg(7) noise, clipped at 4095: a smooth image with many
// edges.
std::vector<std::int16_t> ToothStripes(int width, int height);

// A ramp from -amplitude to 0 across the image with a bright disc (+amplitude)
// left of the centre and a smaller one (+amplitude / 2) right of it, plus
// noise of up to amplitude / 40 drawn from random: contours of every strength.
std::vector<std::int16_t> DiscsOnRamp(int width, int height, int amplitude, RandomSamples& random);

// A smooth periodic texture around 0.5 (0.2 .. 0.9) in doubles.
std::vector<double> WavyTexture(int width, int height);

// The virtual sensor's intraoral phantom as a calibrated image the way it is
// delivered (the frame turned a quarter turn: roots up, crowns down, open
// air at the bottom): 200 + 3600 x transmission plus 0..31 of Lcg(seed)
// noise, so 200 .. 3831.
std::vector<std::int16_t> IntraoralImage(int width, int height, std::uint32_t seed = 99);

// Frame number `frame` of the virtual sensor's model (dark offset and gain
// pattern, stuck pixels, weak column, read noise, and the phantom in X-ray
// frames as the settings say) as the sensor sends it: 12-bit raw samples,
// 4095 minus the charge.
std::vector<std::uint16_t> SensorSamples(int width, int height, bool xray, unsigned frame = 0,
                                         const kordex::VirtualSensorSettings& settings = {});

// The same frame as the read-out delivers it with the Invert setting (on by
// default): levels that rise with the dose, dark frames low.
std::vector<std::int16_t> SensorLevels(int width, int height, bool xray, unsigned frame = 0,
                                       const kordex::VirtualSensorSettings& settings = {});

}  // namespace test_support
