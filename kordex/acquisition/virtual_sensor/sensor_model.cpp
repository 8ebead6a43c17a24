// The fixed pattern is drawn once from the seed, so every frame of one
// virtual sensor shares it (calibration can learn it); the noise is drawn
// from the seed and the frame number.
#include "acquisition/virtual_sensor/sensor_model.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "acquisition/virtual_sensor/intraoral_phantom.h"

namespace kordex {
namespace {

// Largest 12-bit level; every level is clamped to 0..4095 before inversion.
constexpr double kFullScale = 4095.0;
constexpr double kColumnPattern = 6.0;   // counts of the column fixed pattern
constexpr double kOffsetSpread = 8.0;    // counts of the per-pixel offset spread
constexpr double kBadColumnGain = 0.35;
constexpr double kBadColumnOffset = 380.0;

}  // namespace

// The pattern depends only on the size and settings, so equal settings give equal offsets, gains
// and stuck pixels. Draw order matters: column values, then offset and gain per pixel row by row,
// then stuck positions.
SensorModel::SensorModel(int width, int height, const VirtualSensorSettings& settings)
    : width_(width), s_(settings)
{
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    offset_.resize(n);
    gain_.resize(n);
    stuck_.assign(n, 0);
    std::mt19937 random(settings.seed);
    std::normal_distribution<double> unit(0.0, 1.0);
    std::vector<double> column(static_cast<std::size_t>(width));
    for (double& c : column) c = kColumnPattern * unit(random);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * width + x;
            double offset = settings.darkOffset + column[static_cast<std::size_t>(x)] + kOffsetSpread * unit(random);
            double gain = 1.0 + settings.gainSpread * unit(random);
            // With gain 1 and exposure 1000, a bad-column pixel gains 380 counts of offset but
            // only 350 counts of signal.
            if (x == settings.badColumn) {
                offset += kBadColumnOffset;
                gain *= kBadColumnGain;
            }
            offset_[i] = static_cast<float>(offset);
            // Gain is floored at 0, so no spread makes a pixel read less under X-ray than in the
            // dark.
            gain_[i] = static_cast<float>(std::max(gain, 0.0));
        }
    }
    std::uniform_int_distribution<std::size_t> anywhere(0, n - 1);
    // Positions are drawn with repeats allowed, so fewer than badPixels may end stuck; even draws
    // stick at full scale, odd ones at zero.
    for (int b = 0; b < settings.badPixels; ++b) stuck_[anywhere(random)] = (b % 2 == 0) ? 1 : -1;
    if (settings.phantom)
        transmission_ = IntraoralPhantom(width, height);
    else
        transmission_.assign(n, 1.0f);
}

// Returns the charge level, which equals 4095 minus the raw sample Frame gives when noise is zero.
double SensorModel::ExpectedLevel(int x, int y, bool xray) const
{
    const std::size_t i = static_cast<std::size_t>(y) * width_ + x;
    if (stuck_[i] != 0) return stuck_[i] > 0 ? kFullScale : 0.0;
    double level = offset_[i];
    if (xray) level += s_.exposure * static_cast<double>(gain_[i]) * transmission_[i];
    return std::clamp(level, 0.0, kFullScale);
}

std::vector<std::uint16_t> SensorModel::Frame(bool xray, unsigned frame) const
{
    const std::size_t n = offset_.size();
    std::vector<std::uint16_t> raw(n);
    // The seed mixes the settings seed, the frame number and the frame type, so a dark and an
    // X-ray frame of one number get different noise; unsigned arithmetic wraps.
    std::mt19937 random(s_.seed * 7919u + frame * 104729u + (xray ? 1u : 0u));
    // A negative noise setting counts as zero, and with zero the generator is never drawn from.
    std::normal_distribution<double> noise(0.0, std::max(s_.noise, 0.0));
    for (std::size_t i = 0; i < n; ++i) {
        double level;
        if (stuck_[i] != 0) {
            level = stuck_[i] > 0 ? kFullScale : 0.0;
        } else {
            level = offset_[i] + (s_.noise > 0.0 ? noise(random) : 0.0);
            if (xray) level += s_.exposure * static_cast<double>(gain_[i]) * transmission_[i];
        }
        const int charge = static_cast<int>(std::lround(std::clamp(level, 0.0, kFullScale)));
        // Charge 0 reads 4095 and full scale reads 0.
        raw[i] = static_cast<std::uint16_t>(4095 - charge);
    }
    return raw;
}

}  // namespace kordex
