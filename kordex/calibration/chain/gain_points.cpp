// Loading the gain calibration points.
#include "calibration/chain/gain_points.h"

#include "calibration/set/calibration_frame_names.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kordex {

int GainLevelOfName(std::string_view fileName)
{
    return LevelOfNameField(fileName, 4);
}

void OrderGainPoints(const std::vector<std::string>& found, GainPointSet* set)
{
    set->count = 0;
    set->levels.clear();
    set->names.clear();
    for (const std::string& name : found) {
        // The cap counts accepted names only, so later names are dropped even when their levels
        // are lower.
        if (set->count >= kMaxGainPoints) break;
        const int level = GainLevelOfName(name);
        // Levels of 0 or -1 (fields that are not all digits) are skipped and do not use up a slot.
        if (level <= 0) continue;
        std::size_t at = 0;
        while (at < set->levels.size() && set->levels[at] < level) ++at;
        set->levels.insert(set->levels.begin() + static_cast<std::ptrdiff_t>(at), level);
        set->names.insert(set->names.begin() + static_cast<std::ptrdiff_t>(at), name);
        ++set->count;
    }
}

int LoadGainPoints(const StepContext& ctx, GainPointSet* set, std::string* message)
{
    // OrderGainPoints resets count, levels and names but not frames.
    set->frames.clear();
    OrderGainPoints(platform::FindFiles(ctx.calibrationDir, kGainPointMask), set);
    const std::size_t pixels = static_cast<std::size_t>(ctx.width) * static_cast<std::size_t>(ctx.height);
    for (int i = 0; i < set->count; ++i) {
        // Not zeroed first: the read fills every pixel or fails.
        set->frames.push_back(std::make_unique_for_overwrite<std::int16_t[]>(pixels));
        // One unreadable point discards the whole set and every frame read so far.
        if (!ReadFrameFile(ctx, ctx.calibrationDir + set->names[static_cast<std::size_t>(i)], set->frames.back().get())) {
            *set = GainPointSet{};
            *message = MessageText(ctx.messages, kMsgGainPointLoad);
            return -1;
        }
    }
    // Checked after the loop, which reads nothing when no point was found.
    if (set->count == 0) {
        *message = "WRN: GainCal calibration omitted";
        return 0;
    }
    *message = platform::Format("GainCal start with %d points", set->count);
    // A single point always uses the single-point rule, whatever Cal_Lagrange says.
    if (set->count == 1)
        set->function = GainFunction::SinglePoint;
    else
        set->function = ctx.settings->calLagrange != 0 ? GainFunction::Lagrange : GainFunction::PiecewiseLinear;
    return 1;
}

}  // namespace kordex
