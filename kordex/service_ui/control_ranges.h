// The ranges of the service tools' numeric controls: the spin boxes take
// their limits from here (the settings' from the settings key table), and a value read from the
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

// The range of the control of a [Settings] key: the one its row in the
// settings key table gives, so the dialogs and the table never disagree.
// A key without a row or a range: the whole int range.
IntRange SettingRange(std::string_view key);

// value limited to range. A value outside it is logged, when log is given,
// as "WRN: <key>=<value> out of range <min>..<max>, <limited> used".
int Limited(Log* log, std::string_view key, int value, IntRange range);

}  // namespace kordex::service_ui
