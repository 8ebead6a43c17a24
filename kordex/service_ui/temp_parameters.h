// The service tools' remembered entries: section [temp parameters] of the
// settings file. Every key is declared once, in the table of
// temp_parameters.cpp, with its default and (for numbers) its range.
//
// Path defaults are file names in the calibration directory; the auxiliary
// image dimensions default to the cut-image size. A stored number outside
// its range is limited to it when read, with a "WRN: " log line.
//
// Thread: the interface thread (one accessor of the file per object).
#pragma once

#include <string>
#include <string_view>

#include "platform/profile_file.h"
#include "service_ui/control_ranges.h"

namespace kordex {
class Library;
class Log;
}

namespace kordex::service_ui {

inline constexpr const char* kTempParametersSection = "temp parameters";

enum class TempKey {
    // Frame operations.
    MergeFrame1,
    MergeFrame2,
    MergeResult,
    MergeConstant,
    MergeOpCode,
    // Auxiliary calibration.
    CalAuxDark,
    CalAuxBright,
    CalAuxResult,
    CalAuxAutoName,
    // Purge.
    PurgeAll,
    // The "About" page's auxiliary image dimensions.
    AuxViewImageWidth,
    AuxViewImageHeight,
};

// The key name as stored ("MergeByORFrame1", ...).
const char* TempKeyName(TempKey key);

// True for the keys that hold a path (read with Text), false for numbers
// (read with Number).
bool IsPathKey(TempKey key);

// The range of a number key.
IntRange TempKeyRange(TempKey key);

// What the defaults depend on.
struct TempDefaults {
    std::string calibrationDir;  // ends in "/"
    int cutWidth = 0;
    int cutHeight = 0;
};

// The defaults of the library's present settings.
TempDefaults TempDefaultsOf(const Library& library);

class TempParameters {
public:
    // settingsFile: the library's settings file. log (may be null) receives
    // the "WRN: " lines of limited numbers; it must outlive this object.
    TempParameters(const std::string& settingsFile, TempDefaults defaults, Log* log);

    // The default of a key as text (a path, or the number in decimal).
    std::string DefaultText(TempKey key) const;
    int DefaultNumber(TempKey key) const;

    // A path key's stored text, or its default when missing.
    std::string Text(TempKey key);
    // A number key's stored value limited to its range, or its default.
    int Number(TempKey key);

    void WriteText(TempKey key, std::string_view text);
    void WriteNumber(TempKey key, int value);

private:
    platform::ProfileFile profile_;
    TempDefaults defaults_;
    Log* log_;
};

}  // namespace kordex::service_ui
