// Auxiliary offset calibration: bright minus dark of two full frames, with
// negative results set to 0, written to a chosen path or saved as the next
// bright calibration frame of its level ("x%5.5d%c.raw" in the calibration
// directory, the level being the result's trimmed mode and the letter the
// first free one from "A"), so that it can serve as a gain calibration
// point.
//
// Thread: the interface thread (failures are reported with boxes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kordex {
class Log;
}

namespace kordex::service_ui {

// What the result edit shows while the automatic name is on.
inline constexpr const char* kAutomaticNamePattern = "xNNNNN.raw";

// result = bright - dark per pixel; negative differences become 0 and
// differences above 32767 (a bright sample far above a negative dark one)
// become 32767 instead of wrapping negative. result may be either input.
void SubtractDarkFrame(const std::int16_t* bright, const std::int16_t* dark, std::int16_t* result,
                       std::size_t count);

// The result edit of the dialog. While the automatic name is on, the edit
// shows the calibration directory and kAutomaticNamePattern and cannot be
// typed in; the path typed before is remembered, shown again when the
// automatic name goes off, and is what the settings keep meanwhile.
class ResultPathChoice {
public:
    ResultPathChoice(std::string typed, bool automatic, std::string calibrationDir);

    // Switches the automatic name; editText is what the edit holds now.
    void SetAutomatic(bool on, const std::string& editText);
    bool Automatic() const { return automatic_; }
    // What the edit shows after a switch.
    std::string Shown() const;
    // What the settings keep, with editText as the edit holds it.
    std::string Stored(const std::string& editText) const;

private:
    std::string typed_;
    bool automatic_;
    std::string calibrationDir_;
};

struct AuxCalibrationRequest {
    std::string dark;    // typed paths (".raw" appended when without a dot)
    std::string bright;
    std::string result;  // used when automaticName is false
    bool automaticName = false;
    std::string calibrationDir;  // ends in "/"
    int width = 0;               // the full frame size
    int height = 0;
};

// "Generate": reads both frames, subtracts and writes. A failed read stops
// before anything is written; read, write and naming failures are reported
// through log with error boxes (no free letter: "No free file name for
// level %d"). Returns the path written, or "" on failure.
std::string RunAuxCalibration(Log& log, const AuxCalibrationRequest& request);

}  // namespace kordex::service_ui
