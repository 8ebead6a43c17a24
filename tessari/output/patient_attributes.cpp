/*
 * Checks the [DICOM Patient] values before any of them reaches the image. PatientKeys is a fixed
 * table that maps each key to its value kind and to a member of PatientAttributes.
 * ReadPatientAttributes walks that table in order, reads each key through the caller's callback,
 * trims it and skips it when empty, then runs CheckPatientValue on it. CheckPatientValue always
 * runs the UTF-8, control-character and backslash check first, then the rule of the kind. A valid
 * value is stored through the member pointer; a refused one only adds a warning that names the key
 * and the reason. TodayAsDicomDate supplies the date against which birth dates are checked.
 */
#include "output/patient_attributes.h"

#include <cstdio>
#include <ctime>

#include "platform/text.h"

namespace tessari {

namespace {

// Limits are counted in bytes, not in characters, so a value that passes here is also within the
// limit for a reader that counts bytes.
constexpr std::size_t kPersonNameGroupBytes = 64;
constexpr std::size_t kPersonNameGroups = 3;
constexpr std::size_t kPersonNameParts = 5;
constexpr std::size_t kLongStringBytes = 64;
constexpr std::size_t kShortStringBytes = 16;
constexpr std::size_t kUidBytes = 64;

// Empty when text is well-formed UTF-8 without control characters and
// without a backslash.
std::string CheckText(std::string_view text)
{
    // Each pass decodes one UTF-8 sequence starting at i. Control characters and the backslash are
    // tested on the lead byte alone: continuation bytes are at least 0x80, so they can never be
    // ASCII.
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x20 || lead == 0x7F) return "holds a control character";
        if (lead == '\\') return "holds a backslash";
        std::size_t length = 1;
        char32_t code = lead;
        // Lead bytes C0 and C1 fall through to the refusal, because every two-byte form they start
        // would be overlong. Stray continuation bytes (80..BF) are refused the same way.
        if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
        } else if (lead >= 0xE0) {
            length = 3;
            code = lead & 0x0F;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0x80) {
            return "is not UTF-8 text";
        }
        // A sequence cut off by the end of the text is refused before any of its bytes is read.
        if (i + length > text.size()) return "is not UTF-8 text";
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return "is not UTF-8 text";
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and code points beyond Unicode.
        const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
        if (overlong || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return "is not UTF-8 text";
        // C1 control characters (U+0080..U+009F).
        if (code >= 0x80 && code <= 0x9F) return "holds a control character";
        i += length;
    }
    return {};
}

std::string CheckLength(std::string_view text, std::size_t bytes)
{
    // Example: a 65-byte patient ID checked against 64 gets "is longer than 64 bytes".
    if (text.size() > bytes) return platform::Format("is longer than %zu bytes", bytes);
    return {};
}

std::string CheckPersonName(std::string_view name)
{
    // Groups are split at '='. Empty groups pass, so "==" counts as three empty groups, and a
    // trailing '=' adds a final empty group. The caret count plus one gives the parts of a group:
    // "A^B^C^D^E^F" has six parts and is refused.
    std::size_t groups = 0;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = name.find('=', begin);
        const std::string_view group = name.substr(begin, end == std::string_view::npos ? name.npos : end - begin);
        if (++groups > kPersonNameGroups) return "has more than three \"=\"-separated groups";
        if (group.size() > kPersonNameGroupBytes)
            return platform::Format("has a name group longer than %zu bytes", kPersonNameGroupBytes);
        std::size_t parts = 1;
        for (const char c : group) parts += c == '^' ? 1 : 0;
        if (parts > kPersonNameParts) return "has more than five \"^\"-separated parts";
        // The last group, the one with no '=' after it, ends the loop with success.
        if (end == std::string_view::npos) return {};
        begin = end + 1;
    }
}

bool IsDigits(std::string_view text)
{
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    // An empty text is not digits. CheckUid relies on this to refuse an empty part, as in "1..2"
    // or "1.".
    return !text.empty();
}

// Only called on at most four digits that IsDigits has already accepted, so the value cannot
// overflow.
int Number(std::string_view digits)
{
    int value = 0;
    for (const char c : digits) value = value * 10 + (c - '0');
    return value;
}

std::string CheckBirthDate(std::string_view date, std::string_view today)
{
    if (date.size() != 8 || !IsDigits(date)) return "is not a date YYYYMMDD";
    const int year = Number(date.substr(0, 4));
    const int month = Number(date.substr(4, 2));
    const int day = Number(date.substr(6, 2));
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian leap rule. Example: 19000229 is refused because 1900 is divisible by 100 but not
    // by 400; 20000229 is accepted.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > kDays[month - 1] + (month == 2 && leap ? 1 : 0))
        return "is no calendar date";
    // Both strings are eight digits, so comparing them as text orders them by date. This needs
    // today to be in YYYYMMDD form as well.
    if (date > today) return "lies in the future";
    return {};
}

std::string CheckUid(std::string_view uid)
{
    // The length is tested first. Then every '.'-separated part must be non-empty digits with no
    // leading zero, although "0" on its own is allowed. Example: "1.2.840" passes; "1.02" and "1."
    // are refused.
    if (uid.size() > kUidBytes) return platform::Format("is longer than %zu bytes", kUidBytes);
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = uid.find('.', begin);
        const std::string_view part = uid.substr(begin, end == std::string_view::npos ? uid.npos : end - begin);
        if (!IsDigits(part)) return "is not a UID (digits in \".\"-separated parts)";
        if (part.size() > 1 && part[0] == '0') return "is not a UID (a part begins with 0)";
        if (end == std::string_view::npos) return {};
        begin = end + 1;
    }
}

}  // namespace

const std::vector<PatientKey>& PatientKeys()
{
    // Built once, on the first call. Its order is the order in which keys are read and in which
    // warnings appear.
    static const std::vector<PatientKey> keys = {
        {"PatientName", PatientValueKind::PersonName, &PatientAttributes::patientName},
        {"PatientID", PatientValueKind::LongString, &PatientAttributes::patientId},
        {"PatientBirthDate", PatientValueKind::BirthDate, &PatientAttributes::birthDate},
        {"PatientSex", PatientValueKind::Sex, &PatientAttributes::sex},
        {"AccessionNumber", PatientValueKind::ShortString, &PatientAttributes::accessionNumber},
        {"StudyInstanceUID", PatientValueKind::Uid, &PatientAttributes::studyInstanceUid},
        {"ReferringPhysicianName", PatientValueKind::PersonName, &PatientAttributes::referringPhysicianName},
        {"StudyDescription", PatientValueKind::LongString, &PatientAttributes::studyDescription},
    };
    return keys;
}

std::string CheckPatientValue(PatientValueKind kind, std::string_view value, std::string_view today)
{
    // The kind-specific rules below only ever see well-formed text.
    std::string problem = CheckText(value);
    if (!problem.empty()) return problem;
    switch (kind) {
    case PatientValueKind::PersonName: return CheckPersonName(value);
    case PatientValueKind::LongString: return CheckLength(value, kLongStringBytes);
    case PatientValueKind::ShortString: return CheckLength(value, kShortStringBytes);
    case PatientValueKind::BirthDate: return CheckBirthDate(value, today);
    // Sex is compared exactly, so "m" or "Male" is refused.
    case PatientValueKind::Sex: return value == "M" || value == "F" || value == "O" ? "" : "is not M, F or O";
    case PatientValueKind::Uid: return CheckUid(value);
    }
    // Reached only for a kind value outside the enum.
    return "has an unknown kind";
}

PatientAttributes ReadPatientAttributes(const std::function<std::string(const char* key)>& read,
                                        std::string_view today, std::vector<std::string>* warnings)
{
    PatientAttributes patient;
    for (const PatientKey& key : PatientKeys()) {
        // Surrounding blanks are dropped first, so a value of only blanks counts as absent and
        // raises no warning.
        const std::string value(platform::Trim(read(key.name)));
        if (value.empty()) continue;
        const std::string problem = CheckPatientValue(key.kind, value, today);
        // The warning carries the key and the reason but never the value. Example: "WRN: [DICOM
        // Patient] PatientSex is not M, F or O: left out of the image". warnings may be null, in
        // which case refusals are silent.
        if (problem.empty())
            patient.*key.field = value;
        else if (warnings)
            warnings->push_back(platform::Format("WRN: [%s] %s %s: left out of the image", kPatientSection, key.name,
                                                 problem.c_str()));
    }
    return patient;
}

std::string TodayAsDicomDate()
{
    // Uses local time, like the dates written into the image, so that "today" means the same day
    // for both.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[16];
    std::strftime(date, sizeof date, "%Y%m%d", &local);
    return date;
}

}  // namespace tessari
