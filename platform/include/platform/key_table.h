// KeyRow: one key of a settings record, declared once. A record's key table
// (an array of rows) drives reading, writing, the defaults shown to users,
// the service sheet's controls and docs/settings.md.
//
// A row holds:
//  - the key text, as the settings file spells it;
//  - the field of the record the key fills (an accessor made by Field<...>()
//    or Element<...>()), whose type is the key's type: int, double ("real"),
//    float (a 32-bit real) or std::string ("text");
//  - a one-line meaning for the documentation;
//  - the range of the service control that edits it, where one is given;
//  - for text, the capacity: longer stored values are cut to it;
//  - tags: bits the record's own code uses to pick rows (partial writes).
// The default is the field's value in a default-constructed record: tables
// never repeat the record's initialisers, and reading keeps the field's
// current value for a missing key.
//
// Reading and writing follow ProfileFile's encoding: ints "%d", reals and
// floats "%f", text with the backslash rule. A float is read through the
// double reader and a result that is not finite in single precision leaves
// the field as it was; a double is taken as read. Reading never writes.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/profile_file.h"
#include "platform/text.h"

namespace platform {

enum class KeyType { kInt, kReal, kFloat, kText };

// The field a row fills: a function that returns it from the record. The
// alternative's index is the KeyType.
template <typename Record>
using KeyField = std::variant<int& (*)(Record&), double& (*)(Record&), float& (*)(Record&),
                              std::string& (*)(Record&)>;

// The range of the control that edits a key (a spin box, a combo's entries,
// a check box's 0..1).
struct KeyRange {
    double min = 0.0;
    double max = 0.0;
    bool given = false;
};
constexpr KeyRange Range(double min, double max) { return {min, max, true}; }

template <typename Record>
struct KeyRow {
    const char* key;
    KeyField<Record> field;
    const char* meaning;
    KeyRange range{};
    std::size_t capacity = 0;  // text: the longest value kept (0: ProfileFile's own limit)
    unsigned tags = 0;
};

namespace key_table_detail {

template <typename T>
struct MemberTraits;
template <typename R, typename T>
struct MemberTraits<T R::*> {
    using Record = R;
};

template <auto Member>
using RecordOf = typename MemberTraits<decltype(Member)>::Record;

// r.*First.*Rest...: a field of a nested record.
template <auto First, auto... Rest, typename R>
constexpr auto& Follow(R& r)
{
    if constexpr (sizeof...(Rest) == 0)
        return r.*First;
    else
        return Follow<Rest...>(r.*First);
}

template <auto First, auto... Rest>
constexpr auto& Get(RecordOf<First>& r)
{
    return Follow<First, Rest...>(r);
}

template <auto Array, std::size_t Index>
constexpr auto& GetElement(RecordOf<Array>& r)
{
    return (r.*Array)[Index];
}

}  // namespace key_table_detail

// The field r.*First (or (r.*First).*Second... for a field of a nested record).
template <auto First, auto... Rest>
constexpr KeyField<key_table_detail::RecordOf<First>> Field()
{
    return &key_table_detail::Get<First, Rest...>;
}

// The element Index of the array member Array.
template <auto Array, std::size_t Index>
constexpr KeyField<key_table_detail::RecordOf<Array>> Element()
{
    return &key_table_detail::GetElement<Array, Index>;
}

template <typename Record>
KeyType TypeOf(const KeyRow<Record>& row)
{
    return static_cast<KeyType>(row.field.index());
}

// The row of rows whose key is key (without regard to case, and to the
// blanks a row's key may end with, as the file compares keys), or null.
template <typename Rows>
auto FindKey(const Rows& rows, std::string_view key) -> decltype(&*std::begin(rows))
{
    for (const auto& row : rows)
        if (EqualsNoCase(Trim(row.key), key)) return &row;
    return nullptr;
}

// Calls f with a reference to the row's field in r (int&, double&, float& or
// std::string&; const when r is).
template <typename Record, typename F>
decltype(auto) VisitField(const KeyRow<Record>& row, Record& r, F&& f)
{
    return std::visit([&](auto get) -> decltype(auto) { return f(get(r)); }, row.field);
}
template <typename Record, typename F>
decltype(auto) VisitField(const KeyRow<Record>& row, const Record& r, F&& f)
{
    return std::visit([&](auto get) -> decltype(auto) { return f(std::as_const(get(const_cast<Record&>(r)))); },
                      row.field);
}

// Reads the row's key from the current section into r; a missing key leaves
// the field as it is. Returns whether the key was found.
template <typename Record>
bool ReadKey(ProfileFile& p, const KeyRow<Record>& row, Record& r)
{
    VisitField(row, r, [&](auto& value) {
        using T = std::remove_reference_t<decltype(value)>;
        if constexpr (std::is_same_v<T, int>) {
            value = p.ReadInt(row.key, value);
        } else if constexpr (std::is_same_v<T, double>) {
            value = p.ReadReal(row.key, value);
        } else if constexpr (std::is_same_v<T, float>) {
            const float read = static_cast<float>(p.ReadReal(row.key, static_cast<double>(value)));
            if (std::isfinite(read)) value = read;
        } else {
            std::string read = p.ReadString(row.key, value.c_str());
            value = row.capacity > 0 ? Truncated(read, row.capacity) : std::move(read);
        }
    });
    return p.Found();
}

// Reads every row of rows (an array or span of KeyRow<Record>), in order.
template <typename Rows, typename Record>
void ReadKeys(ProfileFile& p, const Rows& rows, Record& r)
{
    for (const KeyRow<Record>& row : rows) ReadKey(p, row, r);
}

// Writes the row's field into the current section. Write failures are
// ignored, like every settings write.
template <typename Record>
void WriteKey(ProfileFile& p, const KeyRow<Record>& row, const Record& r)
{
    VisitField(row, r, [&](const auto& value) {
        using T = std::remove_cvref_t<decltype(value)>;
        if constexpr (std::is_same_v<T, int>)
            p.WriteInt(row.key, value);
        else if constexpr (std::is_same_v<T, std::string>)
            p.WriteString(row.key, value);
        else
            p.WriteReal(row.key, static_cast<double>(value));
    });
}

// Writes every row of rows, in order; with tags given, only the rows that
// carry one of them.
template <typename Rows, typename Record>
void WriteKeys(ProfileFile& p, const Rows& rows, const Record& r, unsigned tags = 0)
{
    for (const KeyRow<Record>& row : rows)
        if (tags == 0 || (row.tags & tags) != 0) WriteKey(p, row, r);
}

// ---- texts for the documentation and the service sheet --------------------

// "int", "real", "float" or "text" ("text, up to N characters" with a capacity).
template <typename Record>
std::string TypeText(const KeyRow<Record>& row)
{
    switch (TypeOf(row)) {
    case KeyType::kInt: return "int";
    case KeyType::kReal: return "real";
    case KeyType::kFloat: return "float";
    case KeyType::kText: break;
    }
    return row.capacity > 0 ? Format("text, up to %zu characters", row.capacity) : "text";
}

// A number as a person writes it: the shortest "%g" form that reads back as
// the same value (whole numbers without a point).
inline std::string NumberText(double v)
{
    for (int digits = 6; digits < 17; ++digits) {
        std::string text = Format("%.*g", digits, v);
        if (std::strtod(text.c_str(), nullptr) == v) return text;
    }
    return Format("%.17g", v);
}
inline std::string NumberText(float v)
{
    for (int digits = 6; digits < 9; ++digits) {
        std::string text = Format("%.*g", digits, static_cast<double>(v));
        if (std::strtof(text.c_str(), nullptr) == v) return text;
    }
    return Format("%.9g", static_cast<double>(v));
}

// The field's value in r: a number, or text in double quotes.
template <typename Record>
std::string ValueText(const KeyRow<Record>& row, const Record& r)
{
    return VisitField(row, r, [](const auto& value) -> std::string {
        using T = std::remove_cvref_t<decltype(value)>;
        if constexpr (std::is_same_v<T, std::string>)
            return "\"" + value + "\"";
        else if constexpr (std::is_same_v<T, int>)
            return std::to_string(value);
        else
            return NumberText(value);
    });
}

// "min..max", or "" without a range.
inline std::string RangeText(const KeyRange& range)
{
    return range.given ? NumberText(range.min) + ".." + NumberText(range.max) : std::string();
}

}  // namespace platform
