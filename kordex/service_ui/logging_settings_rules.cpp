/*
 * Formats the logged frame size as width/step x height/step, each truncated, with a downscale
 * below 1 taken as 1.
 */
#include "service_ui/logging_settings_rules.h"

#include "platform/exact_math.h"
#include "platform/text.h"

namespace kordex::service_ui {

std::string LoggedFrameDimension(int frameWidth, int frameHeight, int downScale)
{
    const int step = downScale > 0 ? downScale : 1;
    return platform::Format("%dx%d", platform::TruncDiv(frameWidth, step), platform::TruncDiv(frameHeight, step));
}

}  // namespace kordex::service_ui
