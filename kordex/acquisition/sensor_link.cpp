// Choosing the sensor link.
#include "acquisition/sensor_link.h"

#include <cstdlib>

#include "acquisition/usb/usb_link.h"
#include "acquisition/virtual_sensor/virtual_sensor.h"
#include "frame/settings.h"
#include "platform/text.h"

namespace kordex {

std::string SensorLinkKind(const LibrarySettings& settings)
{
    // An environment value that is set but empty counts as unset, so the SensorLink setting
    // applies.
    const char* environment = std::getenv("KORDEX_SENSOR_LINK");
    const std::string kind(platform::Trim(environment && *environment ? environment : settings.sensorLink));
    // Any other kind after trimming, including a typo or empty text, yields "usb"; the comparison
    // ignores case.
    return platform::EqualsNoCase(kind, "virtual") ? "virtual" : "usb";
}

std::shared_ptr<SensorLink> MakeSensorLink(const LibrarySettings& settings, const std::string& iniPath, int width,
                                           int height, Log* log)
{
    // The virtual sensor reads its own section from iniPath, using the pid and descramble
    // settings.
    if (SensorLinkKind(settings) == "virtual")
        return std::make_shared<VirtualSensor>(
            LoadVirtualSensorSettings(iniPath, settings.pid, settings.descramble), width, height, log);
    return MakeUsbLink();
}

}  // namespace kordex
