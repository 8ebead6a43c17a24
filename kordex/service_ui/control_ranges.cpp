/*
 * Looks up a settings key's row in the settings key table to give the range of its control, and
 * limits a value to a range, writing a warning line when the value had to change.
 */
#include "service_ui/control_ranges.h"

#include <string>

#include <limits>

#include "frame/log.h"
#include "frame/settings.h"
#include "platform/key_table.h"
#include "platform/text.h"

namespace kordex::service_ui {

IntRange SettingRange(std::string_view key)
{
    const auto* row = platform::FindKey(SettingsKeys(), key);
    // A missing row, or one without a given range, yields the whole int range, so Limited then
    // never changes the value.
    if (row == nullptr || !row->range.given)
        return {std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
    return {static_cast<int>(row->range.min), static_cast<int>(row->range.max)};
}

int Limited(Log* log, std::string_view key, int value, IntRange range)
{
    if (range.Holds(value)) return value;
    const int limited = range.Limit(value);
    if (log != nullptr)
        log->Plain(platform::Format("WRN: %s=%d out of range %d..%d, %d used", std::string(key).c_str(), value,
                                    range.minimum, range.maximum, limited));
    return limited;
}

}  // namespace kordex::service_ui
