// The ranges of the service tools' numeric controls, in one place: the
// spin boxes take their limits from here, and a value read from the
// settings file is limited to the same range before a control shows it, so
// a value the control could not hold never reaches the settings unnoticed.
#pragma once

#include <string_view>

namespace kordex {
class Log;
}

namespace kordex::service_ui {

struct IntRange {
    int minimum;
    int maximum;
    bool Holds(int value) const { return value >= minimum && value <= maximum; }
    int Limit(int value) const { return value < minimum ? minimum : (value > maximum ? maximum : value); }
};

// Frame operations.
inline constexpr IntRange kConstantRange{-32768, 32767};
inline constexpr IntRange kOperationCodeRange{0, 3};
// The auxiliary image dimensions of the "About" page.
inline constexpr IntRange kAuxImageSideRange{16, 65535};
// Check boxes and two-way choices stored as 0/1.
inline constexpr IntRange kFlagRange{0, 1};
// Acquired-frames logging.
inline constexpr IntRange kDownScaleRange{1, 99};
inline constexpr IntRange kKeepFramesRange{-1, 9999};
// Calibration settings.
inline constexpr IntRange kSaturationRange{0, 65535};
inline constexpr IntRange kReplacementRange{-1, 65535};
// Detector settings.
inline constexpr IntRange kRcCutOffRange{0, 999};
inline constexpr IntRange kDescrambleRange{0, 3};
inline constexpr IntRange kVResetStepBaseRange{0, 2};

// value limited to range. A value outside it is logged, when log is given,
// as "WRN: <key>=<value> out of range <min>..<max>, <limited> used".
int Limited(Log* log, std::string_view key, int value, IntRange range);

}  // namespace kordex::service_ui
