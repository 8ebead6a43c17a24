// Reading and writing a standard processing mode's section, and its caption.
//
// The keys come from one table, read in the order they are written. Reals
// are stored as floats (the record's precision), so "%f" on write and a
// general parse on read. The step count and the step lines are the explicit
// part: the count is limited to the lines the file offers, the lines are
// parsed field by field.
#include "processing/ip_params.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "platform/exact_math.h"
#include "platform/text.h"

namespace kordex {
namespace {

using platform::Field;
using platform::Range;
using P = IpParams;

// Ranges: the controls of the processing-mode editor.
constexpr platform::KeyRow<P> kModeRows[] = {
    {"DespeckleThreshold", Field<&P::despeckleThreshold>(),
     "despeckle pass threshold; negative = off", Range(-1, 32767)},
    {"DespeckleNumPasses", Field<&P::despeckleNumPasses>(), "number of despeckle passes", Range(1, 99)},
    {"Despeckle5x5Threshold ", Field<&P::despeckle5x5Threshold>(),
     "threshold of the 5x5 despeckle; negative = off (the key is written with a trailing blank)", Range(-1, 32767)},
    {"C3oMin", Field<&P::c3oMin>(), "grey curve: lowest output", Range(-32767, 32767)},
    {"C3oAir", Field<&P::c3oAir>(), "grey curve: output level of air", Range(-32767, 32767)},
    {"C3oWat", Field<&P::c3oWat>(), "grey curve: output level of soft tissue", Range(-32767, 32767)},
    {"C3oBon", Field<&P::c3oBon>(), "grey curve: output level of bone", Range(-32767, 32767)},
    {"C3oMax", Field<&P::c3oMax>(), "grey curve: highest output", Range(-32767, 32767)},
    {"C3oMax0", Field<&P::c3oMax0>(), "flag: input 0 maps exactly to C3oMax (\"Exact max\")", Range(0, 1)},
    {"C3iAir", Field<&P::c3iAir>(), "grey curve: input level of air", Range(-32767, 32767)},
    {"C3iWat", Field<&P::c3iWat>(), "grey curve: input level of soft tissue", Range(-32767, 32767)},
    {"C3iBon", Field<&P::c3iBon>(), "grey curve: input level of bone", Range(-32767, 32767)},
    {"C3iAirPerc", Field<&P::c3iAirPerc>(), "histogram percentile that gives the air point when C3iPerc is on"},
    {"C3iWatPerc", Field<&P::c3iWatPerc>(), "percentile of the water point"},
    {"C3iBonPerc", Field<&P::c3iBonPerc>(), "percentile of the bone point"},
    {"C3iPerc", Field<&P::c3iPerc>(), "flag: the three input points come from the image histogram", Range(0, 1)},
    {"IInv_Enable", Field<&P::iInvEnable>(), "flag: plain inversion instead of the three-point curve", Range(0, 1)},
    {"IInv_Min", Field<&P::iInvMin>(),
     "remap rescale: low end (IInv_Min = IInv_Max = 0: no rescale)", Range(-32767, 32767)},
    {"IInv_Max", Field<&P::iInvMax>(), "remap rescale: high end", Range(-32767, 32767)},
    {"IInv_AniSmoooth", Field<&P::iInvAniSmooth>(),
     "strength of the anisotropic smoothing after the curve; 0 = off (the key has three o)", Range(-200, 200)},
    {"IInv_CutDark", Field<&P::iInvCutDark>(), "per cent of pixels cut at the dark end after the curve"},
    {"IInv_CutBright", Field<&P::iInvCutBright>(), "per cent of pixels cut at the bright end after the curve"},
    {"FinC_Min", Field<&P::finCMin>(), "final output range: low end", Range(-32767, 32767)},
    {"FinC_Max", Field<&P::finCMax>(), "final output range: high end", Range(-32767, 32767)},
    {"FinC_BrushUpR", Field<&P::finCBrushUpR>(), "radius of the final brush-up filter; 0 = off", Range(0, 99)},
    {"FinC_CutDark", Field<&P::finCCutDark>(), "per cent cut at the dark end before the final rescale"},
    {"FinC_CutBright", Field<&P::finCCutBright>(), "per cent cut at the bright end before the final rescale"},
    {"MedianShiftFactor", Field<&P::medianShiftFactor>(), "strength of the median shift; 0 = off", Range(-100, 100)},
    {"HistEquThreshold", Field<&P::histEquThreshold>(),
     "histogram equalisation strength; 0 or less = off", Range(0, 999)},
    {"SegmentCoeff", Field<&P::segmentCoeff>(), "coefficient of the estimated segmentation; 0 = off"},
    {"USM_NumSteps", Field<&P::numSteps>(),
     "unsharp-mask steps in use: the lines USM0 ... (limited to 0..20)", Range(0, kMaxUsmSteps)},
};

// Builds the key of step line k: 0 gives "USM0", 19 gives "USM19".
std::string StepKey(int k)
{
    return platform::Format("USM%d", k);
}

// Reads one decimal integer at s, skipping leading white space as strtol does, and moves s past
// it. It returns false and leaves both s and out unchanged when no digits follow, which is what
// ends ParseStepLine early.
bool ParseInt(const char*& s, int& out)
{
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(s, &end, 10);
    if (end == s) return false;
    // Values beyond the int range are limited to it, so a field of "99999999999" becomes INT_MAX
    // rather than wrapping.
    out = v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : static_cast<int>(v));
    s = end;
    return true;
}

// Reads one float at s and moves s past it. "nan", "inf" and an overflowing number such as "1e99"
// (which strtof turns into infinity) still count as parsed, so the cursor advances and the next
// field is tried, but the field keeps its old value.
bool ParseFloat(const char*& s, float& out)
{
    char* end = nullptr;
    const float v = std::strtof(s, &end);
    if (end == s) return false;
    if (std::isfinite(v)) out = v;
    s = end;
    return true;
}

}  // namespace

// Entries 0 and 5..19 keep the UsmStep member defaults. The braces list the floats in declaration
// order f6 f7 f8 f9, not in line order, so step 2 is written as "2 5 0 0 30 0.9 0.9 0.5 0.9".
std::array<UsmStep, kMaxUsmSteps> IpParams::DefaultSteps()
{
    std::array<UsmStep, kMaxUsmSteps> s{};
    s[1] = {-4, 0, 0, 0, 25, 1.0f, 1.0f, 1.0f, 1.0f};
    s[2] = {2, 5, 0, 0, 30, 0.5f, 0.9f, 0.9f, 0.9f};
    s[3] = {10, 60, 20, 60, 50, 0.1f, 0.5f, 0.2f, 0.5f};
    s[4] = {-3, 1, 0, 0, 25, 1.0f, 1.0f, 1.0f, 1.0f};
    return s;
}

std::string ModeSection(int mode)
{
    return platform::Format("IP%d", mode);
}

// %g writes the shortest form, so 1.0f appears as "1" and 0.5f as "0.5". The float order f8 f9 f6
// f7 must match the floats array in ParseStepLine.
std::string FormatStepLine(const UsmStep& s)
{
    return platform::Format("%d %d %d %d %d %g %g %g %g", s.r1, s.r2, s.cr1, s.cr2, s.w, static_cast<double>(s.f8),
                            static_cast<double>(s.f9), static_cast<double>(s.f6), static_cast<double>(s.f7));
}

// The five ints come before the four floats, so a line with only three numbers sets r1, r2 and cr1
// and leaves the other six fields as they were.
void ParseStepLine(const std::string& line, UsmStep& step)
{
    const char* s = line.c_str();
    int* ints[5] = {&step.r1, &step.r2, &step.cr1, &step.cr2, &step.w};
    for (int* field : ints)
        if (!ParseInt(s, *field)) return;
    float* floats[4] = {&step.f8, &step.f9, &step.f6, &step.f7};
    for (float* field : floats)
        if (!ParseFloat(s, *field)) return;
}

std::span<const platform::KeyRow<IpParams>> ModeKeys()
{
    return kModeRows;
}

void ReadModeParams(platform::ProfileFile& p, int mode, IpParams& params)
{
    // Reset first so that keys missing from the section fall back to the member defaults and not
    // to values from an earlier read.
    params = IpParams{};
    p.SetSection(ModeSection(mode));
    platform::ReadKeys(p, kModeRows, params);
    // Clamped before the loop, so a stored count of 25 reads only USM0..USM19, and a negative
    // count reads no lines.
    params.numSteps = platform::ClampInt(params.numSteps, 0, kMaxUsmSteps);
    for (int k = 0; k < params.numSteps; ++k) {
        UsmStep& step = params.steps[static_cast<std::size_t>(k)];
        // The fallback text is the step's current default formatted as a line, so an absent key
        // parses back to the same values and leaves the step unchanged. Steps at or above numSteps
        // keep their defaults.
        const std::string line = FormatStepLine(step);
        ParseStepLine(p.ReadString(StepKey(k), line.c_str()), step);
    }
}

void WriteModeParams(platform::ProfileFile& p, int mode, const IpParams& params)
{
    p.SetSection(ModeSection(mode));
    // The table's last row, USM_NumSteps, is stored limited to the lines the
    // file offers.
    IpParams stored = params;
    // The clamped count goes both into the stored copy, which WriteKeys writes, and into the step
    // loops, so the count and the lines written agree.
    const int count = stored.numSteps = platform::ClampInt(params.numSteps, 0, kMaxUsmSteps);
    platform::WriteKeys(p, kModeRows, stored);
    for (int k = 0; k < count; ++k) p.WriteString(StepKey(k), FormatStepLine(params.steps[static_cast<std::size_t>(k)]));
    // An empty text is stored as a lone backslash, which reads back as absent.
    for (int k = count; k < kMaxUsmSteps; ++k)
        if (!p.ReadString(StepKey(k), "").empty()) p.WriteString(StepKey(k), "");
}

std::string ModeCaption(platform::ProfileFile& p, int mode)
{
    p.SetSection(ModeSection(mode));
    std::string caption = p.ReadString("Caption", "");
    // Yields "Unnamed IP mode".
    if (caption.empty()) caption = platform::Format("Unnamed %s mode", "IP");
    return caption;
}

int ViewKindFromCaption(const std::string& caption)
{
    std::string upper = caption;
    // The cast to unsigned char keeps toupper defined for bytes above 127.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto has = [&upper](const char* word) { return upper.find(word) != std::string::npos; };
    // Order decides ties. "FRONTAL MOLAR" is frontal, while "FRONT MOLAR" is molar because MOLAR
    // is tested before FRONT. The short words FRONT and MOL only catch captions that hold neither
    // long word.
    if (has("FRONTAL")) return kViewFrontal;
    if (has("MOLAR")) return kViewMolar;
    if (has("FRONT")) return kViewFrontal;
    if (has("MOL")) return kViewMolar;
    return kViewUnspecified;
}

}  // namespace kordex
