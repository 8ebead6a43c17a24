// Calpost binding: the search, the load, the call and the way back.
//
// The library is loaded for each job and unloaded after it, so a new
// libcalpost.so dropped beside Kordex is used by the next job. PostPrc reads
// the image as unsigned 16-bit; the signed samples are passed as they are.
// It returns the image turned by 180 degrees (it flips it vertically on the
// way in and horizontally on the way out), so its value k goes to pixel
// width x height - 1 - k. The block belongs to Kordex then and is released
// with the library's own CalpostFree (std::free when the library has none:
// its blocks are std::malloc memory).
#include "processing/auxiliary/calpost_binding.h"

#include <cstdlib>
#include <cstring>

#include "calpost.h"
#include "calpost/post_prc_keys.h"
#include "platform/dynamic_library.h"
#include "platform/paths.h"
#include "frame/message_table.h"
#include "processing/final_contrast.h"

namespace kordex::auxiliary {
namespace {

using CalpostFreeFunction = decltype(&CalpostFree);

template <typename F>
F SymbolAs(const platform::DynamicLibrary& library, const char* name)
{
    void* symbol = library.Symbol(name);
    F f = nullptr;
    static_assert(sizeof f == sizeof symbol);
    std::memcpy(&f, &symbol, sizeof f);
    return f;
}

constexpr platform::KeyRow<CalpostParams> kCalpostModeRows[] = {
    {"BP_Type", platform::Field<&CalpostParams::bpType>(),
     "passed as max(BP_Type, 2) in parameter 4, which PostPrc does not use"},
};

}  // namespace

std::span<const platform::KeyRow<CalpostParams>> CalpostModeKeys()
{
    return kCalpostModeRows;
}

void ReadCalpostParams(platform::ProfileFile& p, CalpostParams& c)
{
    platform::ReadKeys(p, kCalpostModeRows, c);
    platform::ReadKeys(p, calpost::kPostPrcKeys, c.post);
}

std::string LocateCalpost(const std::string& libraryDir, const std::string& homeDir, const std::string& fileName)
{
    for (const std::string& dir : {libraryDir, homeDir}) {
        const std::string path = dir + fileName;
        if (!dir.empty() && platform::FileExists(path)) return path;
    }
    return fileName;
}

StageResult RunCalpost(const StageContext& ctx, const CalpostParams& c, const std::string& libraryPath, std::string* error)
{
    platform::DynamicLibrary library;
    if (!library.Open(libraryPath)) {
        *error = FormatMessage(ctx.messages, kMsgAuxCantLoad, libraryPath.c_str());
        return kStageFailed;
    }
    const auto postPrc = SymbolAs<calpost::PostPrcFunction>(library, kCalpostProcedure);
    if (!postPrc) {
        *error = FormatMessage(ctx.messages, kMsgAuxNoProcedure, kCalpostProcedure);
        return kStageFailed;  // the library unloads with `library`
    }
    const auto calpostFree = SymbolAs<CalpostFreeFunction>(library, "CalpostFree");

    RemoveIsolatedPixels(ctx);
    BorderBrushUp(ctx, 4);
    ctx.Dump("1normal.raw", ctx.image);

    std::uint16_t* result = calpost::CallPostPrc(postPrc, reinterpret_cast<const std::uint16_t*>(ctx.image), ctx.width,
                                                 ctx.height, c.post, c.bpType > 2 ? c.bpType : 2);
    if (!result) {
        *error = MessageText(ctx.messages, kMsgAuxFault);
        return kStageFailed;
    }
    const std::size_t n = ctx.Pixels();
    for (std::size_t k = 0; k < n; ++k) ctx.image[n - 1 - k] = static_cast<std::int16_t>(result[k]);
    if (calpostFree)
        calpostFree(result);
    else
        std::free(result);
    return kStageDone;
}

}  // namespace kordex::auxiliary
