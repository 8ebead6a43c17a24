// The [temp parameters] keys of the service tools: one table, read and
// written only through it.
#include "service_ui/temp_parameters.h"

#include <array>
#include <utility>

#include "frame/library.h"
#include "frame/log.h"

namespace kordex::service_ui {
namespace {

// Where a key's default comes from.
enum class DefaultFrom { Number, CalibrationFile, CutWidth, CutHeight };

// One row per key: its stored name, where its default comes from, and the file name, number or
// range that source needs. Fields a source does not use hold nullptr, 0 or kNoRange.
struct TempKeyEntry {
    TempKey key;
    const char* name;
    DefaultFrom from;
    const char* fileName;  // CalibrationFile: the name in the calibration directory
    int number;            // Number: the default
    IntRange range;        // numbers only
};

// The range given to path rows, which are read with Text, so nothing is limited to it.
constexpr IntRange kNoRange{0, 0};

// MergeFrame2 and MergeResult both default to bpmm.raw, so with the defaults the result replaces
// frame #2's file.
constexpr std::array kTable{
    TempKeyEntry{TempKey::MergeFrame1, "MergeByORFrame1", DefaultFrom::CalibrationFile, "bpm.raw", 0, kNoRange},
    TempKeyEntry{TempKey::MergeFrame2, "MergeByORFrame2", DefaultFrom::CalibrationFile, "bpmm.raw", 0, kNoRange},
    TempKeyEntry{TempKey::MergeResult, "MergeByORFrameRes", DefaultFrom::CalibrationFile, "bpmm.raw", 0, kNoRange},
    TempKeyEntry{TempKey::MergeConstant, "MergeByOrFrameConst", DefaultFrom::Number, nullptr, 32767, kConstantRange},
    TempKeyEntry{TempKey::MergeOpCode, "MergeByORFrameOpCode", DefaultFrom::Number, nullptr, 0, kOperationCodeRange},
    TempKeyEntry{TempKey::CalAuxDark, "CalAuxOfsDark", DefaultFrom::CalibrationFile, "dark.raw", 0, kNoRange},
    TempKeyEntry{TempKey::CalAuxBright, "CalAuxOfsBright", DefaultFrom::CalibrationFile, "bright.raw", 0, kNoRange},
    TempKeyEntry{TempKey::CalAuxResult, "CalAuxOfsResult", DefaultFrom::CalibrationFile, "calib_ofs.raw", 0, kNoRange},
    TempKeyEntry{TempKey::CalAuxAutoName, "CalAuxAutoName", DefaultFrom::Number, nullptr, 0, kFlagRange},
    TempKeyEntry{TempKey::PurgeAll, "PurgeAll", DefaultFrom::Number, nullptr, 1, kFlagRange},
    TempKeyEntry{TempKey::AuxViewImageWidth, "AuxViewImageWidth", DefaultFrom::CutWidth, nullptr, 0, kAuxImageSideRange},
    TempKeyEntry{TempKey::AuxViewImageHeight, "AuxViewImageHeight", DefaultFrom::CutHeight, nullptr, 0, kAuxImageSideRange},
};

// A linear search over the rows; the lookup does not rely on the table following the enum's order.
const TempKeyEntry& Entry(TempKey key)
{
    for (const TempKeyEntry& e : kTable)
        if (e.key == key) return e;
    return kTable.front();  // unreachable: every key has its row
}

}  // namespace

const char* TempKeyName(TempKey key)
{
    return Entry(key).name;
}

bool IsPathKey(TempKey key)
{
    return Entry(key).from == DefaultFrom::CalibrationFile;
}

IntRange TempKeyRange(TempKey key)
{
    return Entry(key).range;
}

TempDefaults TempDefaultsOf(const Library& library)
{
    // Copied into each TempParameters, so later changes to the library's settings do not reach an
    // object already built.
    return {library.CalibrationDir(), library.settings.geometry.cutWidth, library.settings.geometry.cutHeight};
}

TempParameters::TempParameters(const std::string& settingsFile, TempDefaults defaults, Log* log)
    : profile_(settingsFile), defaults_(std::move(defaults)), log_(log)
{
    // Every read and write below names only the key, so the section is set once here.
    profile_.SetSection(kTempParametersSection);
}

int TempParameters::DefaultNumber(TempKey key) const
{
    const TempKeyEntry& e = Entry(key);
    switch (e.from) {
    // The cut size is limited to the key's range. For example, a cut width above
    // kAuxImageSideRange's maximum defaults to that maximum.
    case DefaultFrom::CutWidth: return e.range.Limit(defaults_.cutWidth);
    case DefaultFrom::CutHeight: return e.range.Limit(defaults_.cutHeight);
    case DefaultFrom::Number: return e.number;
    // Path keys have no number default, so 0 is returned for them.
    case DefaultFrom::CalibrationFile: break;
    }
    return 0;
}

std::string TempParameters::DefaultText(TempKey key) const
{
    const TempKeyEntry& e = Entry(key);
    // Joined without a separator because calibrationDir ends in "/".
    if (e.from == DefaultFrom::CalibrationFile) return defaults_.calibrationDir + e.fileName;
    // Number keys give their default in decimal; for example, MergeConstant gives "32767".
    return std::to_string(DefaultNumber(key));
}

std::string TempParameters::Text(TempKey key)
{
    // The default is built on every read, even when the key is stored.
    return profile_.ReadString(TempKeyName(key), DefaultText(key).c_str());
}

int TempParameters::Number(TempKey key)
{
    // A missing key yields the default, which also passes through Limited. A stored value outside
    // the range is brought into it, with a WRN line through log_ when one is given.
    const int value = profile_.ReadInt(TempKeyName(key), DefaultNumber(key));
    return Limited(log_, TempKeyName(key), value, TempKeyRange(key));
}

void TempParameters::WriteText(TempKey key, std::string_view text)
{
    // Writes go straight to the profile with no range check; Number limits the value on the next
    // read.
    profile_.WriteString(TempKeyName(key), text);
}

void TempParameters::WriteNumber(TempKey key, int value)
{
    profile_.WriteInt(TempKeyName(key), value);
}

}  // namespace kordex::service_ui
