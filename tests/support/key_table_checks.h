// Checks every key table must pass: keys unique within their section
// (without regard to case, as the file compares them), a meaning for the
// documentation, and a default inside the control's range.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <type_traits>

#include "platform/key_table.h"

namespace test_support {

// Adds the table's keys to *sectionKeys (upper case), failing on a repeat.
template <typename Rows, typename Record>
void ExpectSoundKeyTable(const Rows& rows, const Record& defaults, std::set<std::string>* sectionKeys)
{
    for (const auto& row : rows) {
        std::string upper = std::string(platform::Trim(row.key));
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_TRUE(sectionKeys->insert(upper).second) << row.key << " twice in one section";
        EXPECT_GT(std::string(row.meaning).size(), 5u) << row.key;
        if (!row.range.given) continue;
        EXPECT_LE(row.range.min, row.range.max) << row.key;
        platform::VisitField(row, defaults, [&row](const auto& value) {
            using T = std::remove_cvref_t<decltype(value)>;
            if constexpr (!std::is_same_v<T, std::string>) {
                EXPECT_GE(static_cast<double>(value), row.range.min) << row.key;
                EXPECT_LE(static_cast<double>(value), row.range.max) << row.key;
            }
        });
    }
}

}  // namespace test_support
