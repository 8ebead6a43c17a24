// The settings keys of PostPrc's parameters: the keys of a Calpost
// processing mode's section (modes 400..499) in the detector library's
// settings file, one row per parameter 7..43 in the export's order, with the
// field of PostPrcParams it fills (whose initialiser is the default) and its
// meaning. Header-only, like PostPrcParams: the detector library reads a
// mode section with it, calpost-tool takes KEY=VALUE arguments with it, and
// docs/settings.md lists it. Parameter 4 ("BP_Type") is the detector
// library's own key (see its Calpost binding).
#pragma once

#include <functional>
#include <iterator>

#include "calpost/post_prc_params.h"
#include "platform/key_table.h"

namespace calpost {

// Each row pairs a settings key with an accessor for the PostPrcParams member it fills and a
// description, in parameter order 7..43. Field rows address a whole member, and Element rows
// address one index of an array member; the indices stay within the array sizes, which are 4 for
// gains, 10 for unused22to31 and 7 for unused37to43. Rows for parameters without effect stay in
// the table, so those keys are still accepted.
inline constexpr platform::KeyRow<PostPrcParams> kPostPrcKeys[] = {
    {"BPKS", platform::Field<&PostPrcParams::medianWindow>(),
     "parameter 7: median window n of the noise-relative replacement"},
    {"BPAL", platform::Field<&PostPrcParams::detailFactor>(),
     "parameter 8: detail factor k of the detail mask (later masks use 5 k)"},
    {"BPFR", platform::Field<&PostPrcParams::replacePercent>(), "parameter 9: per cent of the masked pixels replaced"},
    {"ERCL", platform::Field<&PostPrcParams::windowLow>(),
     "parameter 10: grey window low level (fraction of the histogram peak)"},
    {"ERCH", platform::Field<&PostPrcParams::windowHigh>(), "parameter 11: grey window high level"},
    {"TBTH", platform::Field<&PostPrcParams::toneBreakX>(), "parameter 12: tone-curve break x; 0 = no tone curve"},
    {"TBS1", platform::Field<&PostPrcParams::toneBreakY>(), "parameter 13: tone-curve break y"},
    {"MRL", platform::Field<&PostPrcParams::pyramidLevels>(),
     "parameter 14: Laplacian pyramid levels P (0..32; 0 only clips)"},
    {"MRM", platform::Field<&PostPrcParams::coefficientRange>(), "parameter 15: coefficient curve range c"},
    {"MRP", platform::Field<&PostPrcParams::coefficientExponent>(), "parameter 16: coefficient curve exponent e"},
    {"MRXC", platform::Field<&PostPrcParams::coefficientKnee>(), "parameter 17: coefficient curve knee t"},
    {"MRA0", platform::Element<&PostPrcParams::gains, 0>(), "parameter 18: gain of pyramid level 0"},
    {"MRA1", platform::Element<&PostPrcParams::gains, 1>(), "parameter 19: gain of pyramid level 1"},
    {"MRA2", platform::Element<&PostPrcParams::gains, 2>(), "parameter 20: gain of pyramid level 2"},
    {"MRA3", platform::Element<&PostPrcParams::gains, 3>(), "parameter 21: gain of pyramid levels 3 and above"},
    {"AUMKS", platform::Element<&PostPrcParams::unused22to31, 0>(), "parameter 22: accepted, without effect"},
    {"AUMAL", platform::Element<&PostPrcParams::unused22to31, 1>(), "parameter 23: accepted, without effect"},
    {"AUMR1", platform::Element<&PostPrcParams::unused22to31, 2>(), "parameter 24: accepted, without effect"},
    {"AUMG1", platform::Element<&PostPrcParams::unused22to31, 3>(), "parameter 25: accepted, without effect"},
    {"AUMR2", platform::Element<&PostPrcParams::unused22to31, 4>(), "parameter 26: accepted, without effect"},
    {"AUMG2", platform::Element<&PostPrcParams::unused22to31, 5>(), "parameter 27: accepted, without effect"},
    {"AUMR3", platform::Element<&PostPrcParams::unused22to31, 6>(), "parameter 28: accepted, without effect"},
    {"AUMG3", platform::Element<&PostPrcParams::unused22to31, 7>(), "parameter 29: accepted, without effect"},
    {"NRKS", platform::Element<&PostPrcParams::unused22to31, 8>(), "parameter 30: accepted, without effect"},
    {"NRAL", platform::Element<&PostPrcParams::unused22to31, 9>(), "parameter 31: accepted, without effect"},
    {"LCON", platform::Field<&PostPrcParams::localEqualisation>(), "parameter 32: flag: local (tiled) equalisation"},
    {"LCIL", platform::Field<&PostPrcParams::greyLevels>(), "parameter 33: grey levels G of the local equalisation"},
    {"LCSL", platform::Field<&PostPrcParams::clipFactor>(), "parameter 34: clip factor of the tile histograms"},
    {"LCCRX", platform::Field<&PostPrcParams::tilesAcross>(), "parameter 35: tile divisor across"},
    {"LCCRY", platform::Field<&PostPrcParams::tilesDown>(), "parameter 36: tile divisor down"},
    {"ALCL", platform::Element<&PostPrcParams::unused37to43, 0>(), "parameter 37: accepted, not read"},
    {"ALCH", platform::Element<&PostPrcParams::unused37to43, 1>(), "parameter 38: accepted, not read"},
    {"ALS1", platform::Element<&PostPrcParams::unused37to43, 2>(), "parameter 39: accepted, not read"},
    {"ALSKS", platform::Element<&PostPrcParams::unused37to43, 3>(), "parameter 40: accepted, not read"},
    {"ALSAL", platform::Element<&PostPrcParams::unused37to43, 4>(), "parameter 41: accepted, not read"},
    {"ALGA", platform::Element<&PostPrcParams::unused37to43, 5>(), "parameter 42: accepted, not read"},
    {"ALAL", platform::Element<&PostPrcParams::unused37to43, 6>(), "parameter 43: accepted, not read"},
};

// True when the row's field is one of the parameters PostPrc does not read.
inline bool IsUnusedParameter(const platform::KeyRow<PostPrcParams>& row)
{
    // A default-constructed record serves only as an address space: the row's field and both
    // unused arrays lie inside this one object, which is what makes comparing their addresses
    // meaningful.
    PostPrcParams p;
    // The lambda gets the row's field as a reference into p, and its answer is what this function
    // returns.
    return platform::VisitField(row, p, [&p](auto& field) {
        // Only the field's address matters, so one lambda serves fields of every type, double or
        // std::int32_t.
        const void* f = &field;
        const auto inside = [f](const auto& array) {
            // std::less is guaranteed a strict total order over all pointers, so the comparison is
            // defined for any field address, not only for addresses within the array.
            const std::less<const void*> less;
            // The range is half-open, so begin counts as inside and end does not. For AUMR1,
            // &p.unused22to31[2] is at or after begin and before end, so the check holds; for
            // LCON, the address of localEqualisation lies outside both arrays, giving false.
            return !less(f, std::begin(array)) && less(f, std::end(array));
        };
        // The two arrays hold parameters 22..31 and 37..43, the 17 rows described as without
        // effect or not read; MRA3 maps to gains[3] and so counts as used.
        return inside(p.unused22to31) || inside(p.unused37to43);
    });
}

}  // namespace calpost
