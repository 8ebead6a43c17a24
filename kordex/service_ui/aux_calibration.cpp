// Auxiliary offset calibration. The automatic name is the one the recording
// of bright calibration frames gives, so a result saved this way is taken
// up by the gain-point generation like a recorded frame.
#include "service_ui/aux_calibration.h"

#include <utility>
#include <vector>

#include "calibration/set/calibration_frame_names.h"
#include "calibration/set/trimmed_mode.h"
#include "frame/log.h"
#include "platform/exact_math.h"
#include "platform/text.h"
#include "service_ui/frame_file_io.h"

namespace kordex::service_ui {

// bright[i] - dark[i] is computed in int after promotion, so it cannot wrap before the clamp. For
// example, 100 - 300 = -200 becomes 0, and 30000 - (-10000) = 40000 becomes 32767. Each element is
// read before it is written, so result may alias either input.
void SubtractDarkFrame(const std::int16_t* bright, const std::int16_t* dark, std::int16_t* result,
                       std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        result[i] = static_cast<std::int16_t>(platform::ClampInt(bright[i] - dark[i], 0, 32767));
}

ResultPathChoice::ResultPathChoice(std::string typed, bool automatic, std::string calibrationDir)
    : typed_(std::move(typed)), automatic_(automatic), calibrationDir_(std::move(calibrationDir))
{
}

// A call that does not change the state does nothing. Switching on saves the edit's current text,
// because the edit is about to show the pattern. Switching off leaves typed_ for Shown to restore.
void ResultPathChoice::SetAutomatic(bool on, const std::string& editText)
{
    if (on == automatic_) return;
    if (on) typed_ = editText;
    automatic_ = on;
}

std::string ResultPathChoice::Shown() const
{
    return automatic_ ? calibrationDir_ + kAutomaticNamePattern : typed_;
}

// While the automatic name is on, the edit holds only the pattern, so the remembered typed path is
// kept instead.
std::string ResultPathChoice::Stored(const std::string& editText) const
{
    return automatic_ ? typed_ : editText;
}

std::string RunAuxCalibration(Log& log, const AuxCalibrationRequest& request)
{
    std::vector<std::int16_t> dark;
    std::vector<std::int16_t> bright;
    // The dark frame is read first. If it fails, the bright frame is never read and nothing is
    // written.
    if (!ReadWholeFrame(log, FramePathOf(request.dark), request.width, request.height, dark, true)) return "";
    if (!ReadWholeFrame(log, FramePathOf(request.bright), request.width, request.height, bright, true)) return "";
    // The subtraction is done in place, so bright holds the result from here on. Both buffers come
    // from the same width and height.
    SubtractDarkFrame(bright.data(), dark.data(), bright.data(), bright.size());

    std::string path = FramePathOf(request.result);
    if (request.automaticName) {
        // The level is the trimmed mode of the difference, not of the raw bright frame.
        const int level = TrimmedMode(bright.data(), bright.size());
        const std::string name = FreeBrightFrameName(request.calibrationDir, level);
        // An empty name means no letter is free for this level. The failure is logged with a box
        // and nothing is written.
        if (name.empty()) {
            log.Error(platform::Format(kNoFreeBrightNameFormat, level), 0, true);
            return "";
        }
        path = request.calibrationDir + name;
    }
    return WriteWholeFrame(log, path, bright, true) ? path : "";
}

}  // namespace kordex::service_ui
