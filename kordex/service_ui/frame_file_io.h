// Whole raw frames for the service tools: typed paths, reading with the
// size checked first, and writing over an existing file of any case.
//
// Reports use the raw-file texts of the library ("can't open %s", "size of
// %s (%d instead %d)", "IO file %s", "can't create %s"), logged in the
// error form and, with showBox, shown in an error box. Thread: the one that
// may show boxes (the interface thread).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kordex {
class Log;
}

namespace kordex::service_ui {

// A typed frame path as it is used: ".raw" appended when its file name has
// no dot, "~" expanded.
std::string FramePathOf(const std::string& typed);

// Reads the width x height frame at path into frame (width, height >= 1).
// The file's size is checked before the frame's memory is taken, so a wrong
// file never costs the memory of a large frame. On failure frame is empty
// and false is returned, with the one report.
bool ReadWholeFrame(Log& log, const std::string& path, int width, int height, std::vector<std::int16_t>& frame,
                    bool showBox);

// Writes frame to path, replacing the file as a whole (never half-written).
// An existing file whose name differs only in case is the one replaced, as
// on a file system that ignores case. True on success; else the one report.
bool WriteWholeFrame(Log& log, const std::string& path, const std::vector<std::int16_t>& frame, bool showBox);

}  // namespace kordex::service_ui
