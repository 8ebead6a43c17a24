// The detector settings dialog's rules, without Qt: its choices, the
// V-Reset range of each step/base entry, the spin's stepping, and the
// values taken over on OK.
//
// V-Reset (units of 0.01 V) stays inside the range of the chosen step/base
// entry: 0 "0.05V/0V" 0..500 in steps of 5, 1 "0.02V/2V" 200..400 in steps
// of 2, 2 "0.02V/1V" 100..300 in steps of 2 -- the ranges the acquisition
// uses when it sets the voltage. A value outside is replaced by the nearer
// end when the entry changes and on OK.
#pragma once

#include <array>
#include <string>

#include "service_ui/control_ranges.h"

namespace kordex {
struct LibrarySettings;
}

namespace kordex::service_ui {

inline constexpr std::array<const char*, 4> kProductIdChoices{"2000", "2001", "2002", "2003"};
inline constexpr std::array<const char*, 4> kDescrambleChoices{"None", "PRX-APS", "PRX-100", "RC"};
inline constexpr std::array<const char*, 3> kVResetStepBaseChoices{"0.05V/0V", "0.02V/2V", "0.02V/1V"};
// The descramble mode whose corner cut-off controls are enabled.
inline constexpr int kRcDescramble = 3;
// The question when "Bright 61" is ticked (OK keeps it, Cancel unticks it).
inline constexpr const char* kBright61Question = "Special option. It blocks normal bright frames.";

// The V-Reset range and step of a step/base entry (any other value: as 0).
IntRange VResetRange(int stepBase);
int VResetStep(int stepBase);

// value limited to the entry's range.
int LimitVReset(int value, int stepBase);

// The spin: steps > 0 moves value up to the next multiple of the step that
// many times, steps < 0 down likewise; the result is limited to the range.
int StepVReset(int value, int stepBase, int steps);

// True when the "CutOff pix 45 deg" and "R" controls are enabled.
bool CutOffControlsEnabled(int descramble);

// The values the dialog edits.
struct DetectorSettings {
    std::string pid;
    int descramble = 0;
    int vResetStepBase = 0;
    int vReset = 0;
    bool bright61 = false;
    bool invert = false;
    bool debugAcqDump = false;
    int rcCutOff = 0;
    int rcCutOffR = 0;
};

// The dialog's values of the settings (as the "Defaults" button sets them
// when given a default-constructed record).
DetectorSettings DetectorSettingsOf(const LibrarySettings& settings);

// OK: the values taken over, the PID cut to its 39 characters, V-Reset
// limited to its entry's range, the choices and cut-offs to theirs.
void ApplyDetectorSettings(const DetectorSettings& values, LibrarySettings& settings);

}  // namespace kordex::service_ui
