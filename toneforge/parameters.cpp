// The parameter record's keys and how a processing-mode section is read.
//
// Every key is read as text with the default "-1000" and converted with the
// standard text-to-double conversion, so a missing key gives -1000 and a text
// that is no number gives 0; the stages cope with both. The settings file is
// only read, never written.
#include <cstdlib>
#include <string>
#include <type_traits>

#include <platform/profile_file.h>

#include "stages.h"

namespace toneforge {

using P = _tagIMG_PARAM_IntraOral;
using platform::Field;

// ReadParameters walks these 27 rows in this order. Each row holds the settings key, the field of
// the record it fills, and its meaning.
const std::array<platform::KeyRow<P>, kParamCount> kParamKeys = {{
    {"m_ABCGS_cH", Field<&P::m_ABCGS_cH>(), "final sigmoid: steepness of the upper branch"},
    {"m_ABCGS_cL", Field<&P::m_ABCGS_cL>(), "final sigmoid: steepness of the lower branch"},
    {"m_ALCH", Field<&P::m_ALCH>(), "final auto-level: upper clip fraction"},
    {"m_ALCL", Field<&P::m_ALCL>(), "final auto-level: lower clip fraction"},
    {"m_ALS1", Field<&P::m_ALS1>(), "final stage: threshold for the mean that sets the gamma"},
    {"m_AUMKS", Field<&P::m_AUMKS>(), "adaptive unsharp mask: kernel size (the border band is half of it)"},
    {"m_AUMTH", Field<&P::m_AUMTH>(), "level-weight table: threshold level (fraction of full scale)"},
    {"m_AUMWH", Field<&P::m_AUMWH>(), "level-weight table: weight at full scale"},
    {"m_AUMWL", Field<&P::m_AUMWL>(), "level-weight table: weight below the threshold"},
    {"m_CLCX", Field<&P::m_CLCX>(), "local contrast: horizontal tile divisor"},
    {"m_CLSL", Field<&P::m_CLSL>(), "local contrast: clip limit factor"},
    {"m_CLCY", Field<&P::m_CLCY>(), "local contrast: vertical tile divisor"},
    {"m_CSDSW", Field<&P::m_CSDSW>(), "read, not used by any stage"},
    {"m_ERCH", Field<&P::m_ERCH>(), "exposure recognition: upper clip fraction"},
    {"m_ERCL", Field<&P::m_ERCL>(), "exposure recognition: lower clip fraction"},
    {"m_ERGA", Field<&P::m_ERGA>(), "exposure recognition: gamma"},
    {"m_FFSF_Msize", Field<&P::m_FFSF_Msize>(), "sigma filter: window size"},
    {"m_FFSF_sigma", Field<&P::m_FFSF_sigma>(), "sigma filter: sigma"},
    {"m_FFSF_skip", Field<&P::m_FFSF_skip>(), "sigma filter: sampling step inside the window"},
    {"m_FGB_sig", Field<&P::m_FGB_sig>(), "Gaussian blur of the working image: size"},
    {"m_M_expoHi", Field<&P::m_M_expoHi>(), "Moroney stage: exponent base above the split"},
    {"m_M_expoLo", Field<&P::m_M_expoLo>(), "Moroney stage: exponent base below the split"},
    {"m_m_split", Field<&P::m_m_split>(), "Moroney stage: split level of the mask"},
    {"m_MFGBsig", Field<&P::m_MFGBsig>(), "Moroney stage: size of the Gaussian mask blur"},
    {"m_Test_S1", Field<&P::m_Test_S1>(), "final stage: lowest output level (fraction of full scale)"},
    {"m_FinalGamma", Field<&P::m_FinalGamma>(), "final stage: gamma offset"},
    {"m_DummyY", Field<&P::m_DummyY>(), "cut corners (Descramble 3): row where column 0 starts to be cut"},
}};

void ReadParameters(const char* file, const char* section, _tagIMG_PARAM_IntraOral& param)
{
    // A null file or section is passed on as empty text rather than as a null pointer.
    platform::ProfileFile profile(file != nullptr ? file : "");
    profile.SetSection(section != nullptr ? section : "");
    for (const auto& row : kParamKeys) {
        // A missing key yields kMissingParamText, which strtod turns into -1000.0.
        const std::string text = profile.ReadString(row.key, kMissingParamText);
        platform::VisitField(row, param, [&text](auto& field) {
            // Only double fields are assigned; a field of any other type is left as it was. strtod
            // converts the leading number of the text, so text with no leading number gives 0.
            if constexpr (std::is_same_v<decltype(field), double&>) field = std::strtod(text.c_str(), nullptr);
        });
    }
}

}  // namespace toneforge
