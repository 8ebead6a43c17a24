// Purging calibration frames: the files of a page's list, or one of them,
// deleted from the calibration directory.
//
// Thread: any (no boxes here; the dialog shows them).
#pragma once

#include <string>
#include <vector>

namespace kordex::service_ui {

struct PurgeOutcome {
    int deleted = 0;          // files deleted
    std::string failedPath;   // the path that could not be deleted, or ""
};

// Deletes calibrationDir + name for each name in order; the first failure
// stops. calibrationDir ends in "/". A name is matched without regard to
// case, as on a file system that ignores it.
PurgeOutcome PurgeFiles(const std::string& calibrationDir, const std::vector<std::string>& names);

// The information box after purging all files: "%d files were deleted".
std::string PurgedCountText(int deleted);
// The error box of a failed deletion: "Can't delete file\n%s".
std::string CantDeleteText(const std::string& path);

}  // namespace kordex::service_ui
