/*
 * Deletes named files from the calibration directory in order, stopping at the first name that is
 * empty or cannot be removed. It also builds the two report texts that the purge dialog shows.
 */
#include "service_ui/purge_files.h"

#include "platform/paths.h"
#include "platform/text.h"

namespace kordex::service_ui {

PurgeOutcome PurgeFiles(const std::string& calibrationDir, const std::vector<std::string>& names)
{
    PurgeOutcome outcome;
    for (const std::string& name : names) {
        const std::string path = calibrationDir + name;
        if (name.empty() || !platform::RemoveFile(platform::ResolveNoCase(path))) {
            outcome.failedPath = path;
            break;
        }
        ++outcome.deleted;
    }
    return outcome;
}

std::string PurgedCountText(int deleted)
{
    return platform::Format("%d files were deleted", deleted);
}

std::string CantDeleteText(const std::string& path)
{
    return platform::Format("Can't delete file\n%s", path.c_str());
}

}  // namespace kordex::service_ui
