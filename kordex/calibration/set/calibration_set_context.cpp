// The calibration-set context taken from the library, and the scoped log.
#include "calibration/set/calibration_set_context.h"

#include "frame/outline_mask.h"
#include "frame/library.h"

namespace kordex {

// Fills a CalibrationSetContext from the library's current geometry, settings, directories, log
// and messages, and builds the sensor's outline mask when the descramble mode asks for one. The
// settings, log and messages are pointers into the library, so they stay valid only as long as the
// library's records do. ScopedLog ties opening and closing the log to a scope.
CalibrationSetContext CalibrationSetFromLibrary()
{
    Library& lib = Lib();
    const FrameGeometry& g = lib.settings.geometry;
    CalibrationSetContext ctx;
    ctx.width = g.frameWidth;
    ctx.height = g.frameHeight;
    ctx.left = g.rawLeft;
    ctx.top = g.rawTop;
    ctx.right = g.rawRight;
    ctx.bottom = g.rawBottom;
    ctx.settings = &lib.settings;
    ctx.homePath = lib.HomePath();
    ctx.calibrationDir = lib.CalibrationDir();
    ctx.log = &lib.log;
    ctx.messages = &lib.messages;
    return ctx;
}

std::vector<std::int16_t> OutlineMaskOf(const CalibrationSetContext& ctx)
{
    if (ctx.settings->descramble != kOutlineDescramble) return {};
    return BuildOutlineMask(ctx.width, ctx.height, ctx.settings->rcCutOff, ctx.settings->rcCutOffR);
}

ScopedLog::ScopedLog(Log& log, const std::string& homePath, const char* tag) : log_(log)
{
    // A log that is already open belongs to the caller, so opened_ stays false and the destructor
    // leaves it open.
    if (log_.IsOpen()) return;
    log_.Open(homePath, 10, tag);
    // This is taken from IsOpen, so a failed open is never closed later.
    opened_ = log_.IsOpen();
}

ScopedLog::~ScopedLog()
{
    if (opened_) log_.Close();
}

}  // namespace kordex
