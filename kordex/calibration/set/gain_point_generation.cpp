// Gain points from groups of recorded bright frames of similar level.
#include "calibration/set/gain_point_generation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <set>

#include "calibration/set/calibration_frame_names.h"
#include "calibration/set/frame_average.h"
#include "calibration/chain/gain_points.h"
#include "calibration/set/trimmed_mode.h"
#include "platform/paths.h"
#include "platform/raw_file.h"
#include "platform/system_error.h"
#include "platform/text.h"

namespace kordex {
namespace {

// Temporary point files: the point name behind this prefix.
constexpr const char* kTemporaryPrefix = "$";
// Builds gain points from groups of bright frames. Each group's mean is written under a "$"
// temporary name, then all of them are renamed into place and the other points are deleted.
// GenerateGainPoints fixes that order: PutInPlace checks every target before any rename, and
// DeleteOtherPoints runs only after all renames succeeded. The temporary files are cleared both
// before the run and after it, whatever its outcome. The log lines and result names are settled at
// the end from the list of points actually placed.
constexpr const char* kTemporaryPointMask = "$A??_?????.raw";

struct Failure {
    std::string text;
    int code = 0;
};

std::string TemporaryPath(const std::string& dir, const std::string& name)
{
    return dir + kTemporaryPrefix + name;
}

// Renames every written point into place. A target that exists as anything
// but a regular file (a rename could not replace it) is found before the
// first rename, so the usual failure leaves the old set whole.
bool PutInPlace(const std::string& dir, const std::vector<GeneratedPoint>& points, Failure* failure,
                std::vector<std::string>* placed)
{
    for (const GeneratedPoint& p : points) {
        // A group without a readable frame has no name and no temporary file.
        if (p.name.empty()) continue;
        struct stat info {};
        const std::string target = dir + p.name;
        // lstat does not follow links, so a symlink at the target is refused as well. A missing
        // target makes lstat fail and is accepted.
        if (lstat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
            *failure = {platform::Format("can't create %s", target.c_str()),
                        S_ISDIR(info.st_mode) ? EISDIR : EEXIST};
            return false;
        }
    }
    for (const GeneratedPoint& p : points) {
        if (p.name.empty()) continue;
        const std::string target = dir + p.name;
        // rename replaces an existing regular point of the same name in one step.
        if (std::rename(TemporaryPath(dir, p.name).c_str(), target.c_str()) != 0) {
            *failure = {platform::Format("can't create %s", target.c_str()), errno};
            return false;
        }
        // Only points that were actually renamed are recorded, so after a failure part-way the
        // caller knows which points are in place.
        placed->push_back(p.name);
    }
    return true;
}

// Deletes the gain points of dir that are not among keep. Names are compared
// exactly: an old "a00_08233.RAW" is not the new "A00_08233.raw".
bool DeleteOtherPoints(const std::string& dir, const std::vector<std::string>& keep, Failure* failure)
{
    const std::set<std::string> kept(keep.begin(), keep.end());
    // The listing is taken after the renames, so the new points show up here and are skipped
    // through kept.
    for (const std::string& name : GainPointList(dir)) {
        if (kept.count(name) != 0) continue;
        // A file that is already gone counts as deleted.
        if (unlink((dir + name).c_str()) != 0 && errno != ENOENT) {
            *failure = {platform::Format("can't delete %s", (dir + name).c_str()), errno};
            return false;
        }
    }
    return true;
}

}  // namespace

std::vector<std::string> BrightFrameList(const std::string& dir)
{
    return platform::FindFiles(dir, kBrightFrameMask);
}

std::vector<std::string> GainPointList(const std::string& dir)
{
    return platform::FindFiles(dir, kGainPointMask);
}

std::vector<std::vector<std::size_t>> GroupBrightFrames(const std::vector<std::string>& names, int tolerance)
{
    std::vector<std::vector<std::size_t>> groups;
    std::size_t i = 0;
    while (i < names.size()) {
        int level = BrightFrameLevelOfName(names[i]);
        // A level that is not positive cannot start a group; that name is skipped.
        if (level <= 0) {
            ++i;
            continue;
        }
        std::vector<std::size_t> group{i++};
        while (i < names.size()) {
            const int next = BrightFrameLevelOfName(names[i]);
            // Each level is compared with the previous member, not with the group's first, so a
            // group can drift: 8000, 8300 and 8600 with tolerance 350 form one group. A name with
            // no number ends the group.
            if (next < 0 || next - level > tolerance) break;
            group.push_back(i++);
            level = next;
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

GainPointGeneration GenerateGainPoints(const CalibrationSetContext& ctx, int tolerance)
{
    const std::string& dir = ctx.calibrationDir;
    // Leftovers from an earlier run are removed, because the new temporary files may use the same
    // names.
    platform::DeleteByMask(dir, kTemporaryPointMask);
    const std::vector<std::string> names = BrightFrameList(dir);
    const std::size_t pixels = ctx.Pixels();
    const std::size_t bytes = pixels * sizeof(std::int16_t);
    std::vector<std::int16_t> frame(pixels);
    GainPointGeneration result;
    Failure failure;
    bool failed = false;
    // k counts groups, not points. A group with no readable frame still advances it, so the
    // indices can have gaps (A00, then A02).
    int k = 0;
    for (const std::vector<std::size_t>& group : GroupBrightFrames(names, tolerance)) {
        GeneratedPoint point;
        point.sources = names[group.front()];
        if (group.size() > 1) point.sources += ".." + names[group.back()];
        FrameAverage average(pixels);
        for (std::size_t index : group) {
            // Unreadable frames are left out of their group.
            if (platform::ReadRawFile(platform::ResolveNoCase(dir + names[index]), frame.data(),
                                      static_cast<std::int64_t>(bytes), bytes, nullptr))
                average.Add(frame.data());
        }
        point.frames = average.Count();
        if (point.frames > 0) {
            average.Mean(frame.data());
            point.level = TrimmedMode(frame.data(), pixels);
            point.name = GainPointName(k, point.level);
            platform::FileError error;
            // On a failed write this group is still pushed and the loop stops after it. Its name
            // is cleared later because it was never placed.
            if (!platform::WriteRawFile(TemporaryPath(dir, point.name), frame.data(), bytes, &error)) {
                failure = {error.text, error.code};
                failed = true;
            }
        }
        result.points.push_back(point);
        if (failed) break;
        ++k;
    }

    bool any = false;
    for (const GeneratedPoint& p : result.points) any = any || !p.name.empty();
    // When nothing failed but no point was written, the run fails before the existing set is
    // touched.
    if (!failed && !any) {
        failure = {kNoGainPointText, 0};
        failed = true;
    }
    std::vector<std::string> placed;
    // Each stage runs only when every stage before it succeeded, so an early failure keeps the old
    // set whole.
    if (!failed) failed = !PutInPlace(dir, result.points, &failure, &placed);
    if (!failed) failed = !DeleteOtherPoints(dir, placed, &failure);
    // Runs whatever the outcome. After a rename that stopped part-way, it removes the temporary
    // files that were not renamed.
    platform::DeleteByMask(dir, kTemporaryPointMask);

    const std::set<std::string> inPlace(placed.begin(), placed.end());
    for (GeneratedPoint& p : result.points) {
        // Groups without frames get the warning even after a failure, placed points get the
        // creation line, and written but unplaced points lose their name.
        if (p.frames == 0)
            ctx.log->Plain(platform::Format(kNoPointFromFormat, p.sources.c_str()));
        else if (inPlace.count(p.name) == 0)
            p.name.clear();
        else
            ctx.log->Plain(platform::Format(kCreatePointFormat, p.name.c_str(), p.frames));
    }
    result.ok = !failed;
    if (failed) {
        ctx.log->Error(failure.text, failure.code);
        result.error = failure.text;
        // The system text is added only for a nonzero code, so kNoGainPointText stands alone.
        if (failure.code != 0) result.error += " (" + platform::SystemErrorText(failure.code) + ")";
    }
    return result;
}

}  // namespace kordex
