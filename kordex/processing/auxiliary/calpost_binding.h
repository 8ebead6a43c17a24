// The Calpost processing modes (400..499): Calpost's enhancement procedure
// PostPrc, loaded at run time from libcalpost.so for each job.
#pragma once

#include <span>
#include <string>

#include "calpost/post_prc_params.h"
#include "frame/stage_result.h"
#include "platform/key_table.h"
#include "platform/profile_file.h"
#include "processing/stage_context.h"

namespace kordex::auxiliary {

// The library's file name, and the procedure looked up in it.
inline constexpr const char* kCalpostFile = "libcalpost.so";
inline constexpr const char* kCalpostProcedure = "PostPrc";

// The parameters Kordex passes to PostPrc: Calpost's own record, whose keys
// are calpost::kPostPrcKeys, and BP_Type, which only Kordex reads.
struct CalpostParams {
    int bpType = 2;  // parameter 4 gets max(BP_Type, 2); PostPrc ignores it
    calpost::PostPrcParams post;
};

// Kordex's own key of a Calpost mode's section (BP_Type); the others are
// calpost::kPostPrcKeys, applied to CalpostParams::post.
std::span<const platform::KeyRow<CalpostParams>> CalpostModeKeys();

// Reads the keys from the current section of profile; missing keys keep
// their defaults and nothing is written.
void ReadCalpostParams(platform::ProfileFile& profile, CalpostParams& params);

// Where the library is looked for, in this order: libraryDir + fileName,
// homeDir + fileName (both directories end in "/"), then the bare file name
// for the system's library search. Returns the first of the two files that
// exists, else the bare name.
std::string LocateCalpost(const std::string& libraryDir, const std::string& homeDir,
                          const std::string& fileName = kCalpostFile);

// Isolated-pixel removal before the call: a pixel that fewer than two of its
// eight neighbours (positions outside the image clamped to the edge) lie
// within 100 of becomes the mean of the eight (truncated). All pixels read
// the image as it was.
void RemoveIsolatedPixels(const StageContext& ctx);

// The whole Calpost processor on ctx.image: locate and load the library
// (message 332 with the path tried when it cannot be loaded), look up
// PostPrc (message 333 with "PostPrc", then unload), isolated-pixel removal,
// border brush-up with radius 4, dump "1normal.raw", the call, and the
// result copied back turned by 180 degrees (PostPrc's value k goes to pixel
// width x height - 1 - k), freed with the library's CalpostFree. A null
// result gives message 331. The library is unloaded at the end. Returns kStageDone,
// or -1 with the error text in *error. messages may be null (built-in
// texts).
StageResult RunCalpost(const StageContext& ctx, const CalpostParams& params, const std::string& libraryPath,
               std::string* error);

}  // namespace kordex::auxiliary
