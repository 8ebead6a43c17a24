/*
 * Wraps the raw-frame reader and writer for whole frames. A typed name becomes a usable path. A
 * read checks the file's size against width x height 16-bit samples before sizing the buffer. A
 * write first resolves the path without regard to case.
 */
#include "service_ui/frame_file_io.h"

#include <filesystem>
#include <system_error>

#include "frame/frame_files.h"
#include "platform/paths.h"

namespace kordex::service_ui {

std::string FramePathOf(const std::string& typed)
{
    return platform::ExpandHome(platform::TypedRawFileName(typed, "", false));
}

bool ReadWholeFrame(Log& log, const std::string& path, int width, int height, std::vector<std::int16_t>& frame,
                    bool showBox)
{
    frame.clear();
    // Both products are taken in 64 bits so that large sides cannot overflow int. For example,
    // 640x480 gives 307200 pixels and 614400 bytes, the only file size accepted below.
    const std::int64_t pixels = static_cast<std::int64_t>(width) * height;
    const std::int64_t bytes = pixels * static_cast<std::int64_t>(sizeof(std::int16_t));
    std::error_code error;
    const auto size = std::filesystem::file_size(platform::ResolveNoCase(path), error);
    if (pixels <= 0 || error || static_cast<std::int64_t>(size) != bytes) {
        // Missing or of another size: the read reports it before it would
        // touch any memory.
        ReadRawFrame(log, path, nullptr, bytes > 0 ? bytes : 1, 0, showBox);
        return false;
    }
    frame.resize(static_cast<std::size_t>(pixels));
    if (ReadRawFrame(log, path, frame.data(), bytes, static_cast<std::size_t>(bytes), showBox)) return true;
    // This keeps frame empty after a failed read, as it is after a rejected size.
    frame.clear();
    return false;
}

bool WriteWholeFrame(Log& log, const std::string& path, const std::vector<std::int16_t>& frame, bool showBox)
{
    return WriteRawFrame(log, platform::ResolveNoCase(path), frame.data(), frame.size() * sizeof(std::int16_t),
                         showBox);
}

}  // namespace kordex::service_ui
