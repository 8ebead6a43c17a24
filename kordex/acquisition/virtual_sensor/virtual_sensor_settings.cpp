// Reading [Virtual Sensor]. Unreadable values fall back to the defaults; a
// line list keeps the numbers it can read and skips the rest.
#include "acquisition/virtual_sensor/virtual_sensor_settings.h"

#include <algorithm>
#include <cstdlib>

#include "acquisition/device_discovery.h"
#include "platform/exact_math.h"
#include "platform/paths.h"
#include "platform/profile_file.h"
#include "platform/text.h"

namespace kordex {
namespace {

// Scans with strtol and steps over any character that does not start a number, so commas, spaces
// or letters all separate entries. Values outside 0..4095 are dropped and repeats collapse in the
// set. Example: "3, 7,x,5000,-2,3" gives {3, 7}. Empty text gives an empty set.
std::set<int> ParseLineList(const std::string& text)
{
    std::set<int> lines;
    const char* at = text.c_str();
    while (*at != '\0') {
        char* end = nullptr;
        const long value = std::strtol(at, &end, 10);
        // No number starts here: move on by one character so the scan always advances.
        if (end == at) {
            ++at;
            continue;
        }
        if (value >= 0 && value < 4096) lines.insert(static_cast<int>(value));
        at = end;
    }
    return lines;
}

}  // namespace

// Each key falls back to the struct's default, or to the caller's PID and Descramble values, when
// it is absent.
VirtualSensorSettings LoadVirtualSensorSettings(const std::string& iniPath, const std::string& pidText,
                                                int descramble)
{
    platform::ProfileFile p(iniPath);
    p.SetSection(kVirtualSensorSection);
    VirtualSensorSettings s;
    const std::string productText = p.ReadString("ProductId", "");
    // An empty ProductId entry uses the library's PID text instead.
    s.productId = ProductIdOf(productText.empty() ? pidText : productText);
    s.devicePath = std::string(platform::Trim(p.ReadString("DevicePath", "")));
    // OtherDevices is kept between the bounds 0 and 16.
    s.otherDevices = platform::ClampInt(p.ReadInt("OtherDevices", 0), 0, 16);
    s.descramble = p.ReadInt("Descramble", descramble);
    // A negative delay becomes 0, so the shot follows the queued read at once.
    s.shotDelayMs = std::max(p.ReadInt("ShotDelayMs", s.shotDelayMs), 0);
    s.streamMBps = p.ReadReal("StreamMBps", s.streamMBps);
    // The negated comparison also catches NaN, which fails every comparison, so zero, negative and
    // NaN paces all become 40.
    if (!(s.streamMBps > 0.0)) s.streamMBps = 40.0;
    // A negative Seed wraps to a large unsigned value when converted.
    s.seed = static_cast<unsigned>(p.ReadInt("Seed", 1));
    s.darkOffset = p.ReadInt("DarkOffset", s.darkOffset);
    s.gainSpread = p.ReadReal("GainSpread", s.gainSpread);
    s.noise = p.ReadReal("Noise", s.noise);
    s.exposure = p.ReadInt("Exposure", s.exposure);
    s.badPixels = std::max(p.ReadInt("BadPixels", s.badPixels), 0);
    s.badColumn = p.ReadInt("BadColumn", s.badColumn);
    s.phantom = p.ReadInt("Phantom", 1) != 0;
    s.fault = std::string(platform::Trim(p.ReadString("Fault", "")));
    const std::string failText(platform::Trim(p.ReadString("FailRequest", "")));
    if (!failText.empty()) {
        char* end = nullptr;
        // Parsed as base 16, so "B0" and "0xB0" both give 176 and trailing text is ignored. Text
        // with no digits, or a value above 0xFF, leaves failRequest at -1.
        const long code = std::strtol(failText.c_str(), &end, 16);
        if (end != failText.c_str() && code >= 0 && code <= 0xFF) s.failRequest = static_cast<int>(code);
    }
    s.missingLines = ParseLineList(p.ReadString("MissingLines", ""));
    s.oddBytesAtPage = p.ReadInt("OddBytesAtPage", -1);
    s.stallAfterPages = p.ReadInt("StallAfterPages", -1);
    s.endMarker = p.ReadInt("EndMarker", 1) != 0;
    s.runOn = p.ReadInt("RunOn", 0) != 0;
    s.replayDir = std::string(platform::Trim(p.ReadString("ReplayDir", "")));
    // ExpandHome runs only on a non-empty folder, so an empty ReplayDir keeps replay off.
    if (!s.replayDir.empty()) s.replayDir = platform::ExpandHome(s.replayDir);
    return s;
}

}  // namespace kordex
