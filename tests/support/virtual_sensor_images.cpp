// The images of the synthetic-image family that come from the virtual
// sensor, in a file of their own: a program that uses only the other
// images does not link the sensor's model.
#include "support/synthetic_image.h"

#include <algorithm>

#include "acquisition/virtual_sensor/intraoral_phantom.h"
#include "acquisition/virtual_sensor/sensor_model.h"

namespace test_support {

std::vector<std::int16_t> IntraoralImage(int width, int height, std::uint32_t seed)
{
    // The delivered image is the frame turned: frame pixel (x, y) of a
    // height x width frame lands at column y, row height - 1 - x.
    const std::vector<float> t = kordex::IntraoralPhantom(height, width);
    Lcg noise(seed);
    return Pattern(width, height, [&](int x, int y) {
        const float transmission = t[static_cast<std::size_t>(x) * static_cast<std::size_t>(height) +
                                     static_cast<std::size_t>(height - 1 - y)];
        return 200 + static_cast<int>(transmission * 3600.0f) + noise.TopBits(5);
    });
}

std::vector<std::uint16_t> SensorSamples(int width, int height, bool xray, unsigned frame,
                                         const kordex::VirtualSensorSettings& settings)
{
    return kordex::SensorModel(width, height, settings).Frame(xray, frame);
}

std::vector<std::int16_t> SensorLevels(int width, int height, bool xray, unsigned frame,
                                       const kordex::VirtualSensorSettings& settings)
{
    const std::vector<std::uint16_t> raw = SensorSamples(width, height, xray, frame, settings);
    std::vector<std::int16_t> levels(raw.size());
    std::transform(raw.begin(), raw.end(), levels.begin(),
                   [](std::uint16_t s) { return static_cast<std::int16_t>(4095 - s); });
    return levels;
}

}  // namespace test_support
