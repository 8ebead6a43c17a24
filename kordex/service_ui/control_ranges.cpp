#include "service_ui/control_ranges.h"

#include <string>

#include "frame/log.h"
#include "platform/text.h"

namespace kordex::service_ui {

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
