// The serial console's command history in section [temp serial commands].
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acquisition/serial_command_history.h"
#include "support/temp_dir.h"

namespace kordex {
namespace {

using test_support::TempDir;
using test_support::WriteText;
using List = std::vector<std::string>;

// Builds prefix followed by 0 through count-1, so Numbered("c", 3) gives c0, c1, c2; a count of
// zero or less gives an empty list.
List Numbered(const char* prefix, int count)
{
    List list;
    for (int i = 0; i < count; ++i) list.push_back(prefix + std::to_string(i));
    return list;
}

// Writes the history section with N=n and keys s0, s1, … for every entry; n is passed apart from
// the entries so cases can store more or fewer keys than N declares.
std::string Section(const List& entries, int n)
{
    std::string text = "[temp serial commands]\nN=" + std::to_string(n) + "\n";
    for (std::size_t i = 0; i < entries.size(); ++i) text += "s" + std::to_string(i) + "=" + entries[i] + "\n";
    return text;
}

TEST(SerialCommandHistory, LoadReadsTheCountedEntriesSkippingEmptyOnes)
{
    struct Case {
        const char* name;
        std::string ini;
        List expected;
    };
    // In "at most 11 entries", twenty keys are stored and N=20, yet only c0 through c10 are
    // expected back. In "entries beyond N ignored", N=1 means s1 is never read.
    const Case cases[] = {
        {"no file section", "[Settings]\nComPort=1\n", {}},
        {"empty entries skipped", Section({"ver", "", "help"}, 3), {"ver", "help"}},
        {"entries beyond N ignored", Section({"a", "b"}, 1), {"a"}},
        {"N of 0", Section({"a"}, 0), {}},
        {"negative N", Section({"a"}, -5), {}},
        {"at most 11 entries", Section(Numbered("c", 20), 20), Numbered("c", 11)},
        {"keys and section compare without case", "[TEMP Serial Commands]\nn=1\nS0=status\n", {"status"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteText(dir.File("kordex.ini"), c.ini);
        platform::ProfileFile profile(dir.File("kordex.ini"));
        // Setting a different section first lets the check below show that loading switches
        // sections and then restores the caller's one.
        profile.SetSection("Settings");
        // The list starts non-empty, so each expected value also proves that loading replaces the
        // list rather than appending to it.
        List list{"stale"};
        LoadSerialHistory(profile, list);
        EXPECT_EQ(list, c.expected);
        EXPECT_EQ(profile.Section(), "Settings") << "the caller's section is kept";
    }
}

TEST(SerialCommandHistory, UseMovesOrInsertsAtTheTop)
{
    struct Case {
        const char* name;
        List before;
        const char* command;
        List after;
    };
    // Expected full-list outcomes: a new command on top of e0…e10 pushes e10 out, while moving e5
    // to the top keeps all eleven in the order e5, e0…e4, e6…e10.
    List elevenWithNew = Numbered("e", 10);
    elevenWithNew.insert(elevenWithNew.begin(), "new");
    List elevenWithE5Moved = Numbered("e", 11);
    elevenWithE5Moved.erase(elevenWithE5Moved.begin() + 5);
    elevenWithE5Moved.insert(elevenWithE5Moved.begin(), "e5");
    List tenWithNew = Numbered("e", 10);
    tenWithNew.insert(tenWithNew.begin(), "new");
    const Case cases[] = {
        {"first command", {}, "ver", {"ver"}},
        {"new command on top", {"a", "b"}, "c", {"c", "a", "b"}},
        {"known command moves up", {"a", "b", "c"}, "c", {"c", "a", "b"}},
        {"top command stays", {"a", "b", "c"}, "a", {"a", "b", "c"}},
        {"comparison is exact", {"ver"}, "VER", {"VER", "ver"}},
        {"full list drops its last for a new one", Numbered("e", 11), "new", elevenWithNew},
        {"full list keeps all when one moves", Numbered("e", 11), "e5", elevenWithE5Moved},
        {"ten entries grow to eleven", Numbered("e", 10), "new", tenWithNew},
        {"empty command not recorded", {"a"}, "", {"a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        List list = c.before;
        UseSerialCommand(list, c.command);
        EXPECT_EQ(list, c.after);
        // No case may leave more than the maximum, whatever the starting size.
        EXPECT_LE(list.size(), kSerialHistoryMaxEntries);
    }
}

TEST(SerialCommandHistory, SaveWritesEveryEntryAndEmptiesTheList)
{
    TempDir dir;
    const std::string ini = dir.File("kordex.ini");
    // Five older entries sit in the file; saving three must rewrite N as 3, so reading through N
    // never reaches the leftover s3 and s4.
    WriteText(ini, "[Settings]\nComPort=2\n" + Section(Numbered("old", 5), 5));
    platform::ProfileFile profile(ini);
    profile.SetSection("Settings");

    // The entry with a leading blank checks that saving and loading keep spaces as they are.
    List list{"ver", " leading blank", "set gain 3"};
    SaveSerialHistory(profile, list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(profile.Section(), "Settings");
    EXPECT_EQ(profile.ReadInt("ComPort", 0), 2) << "other sections untouched";

    platform::ProfileFile check(ini);
    check.SetSection(kSerialHistorySection);
    EXPECT_EQ(check.ReadInt("N", -1), 3);
    EXPECT_EQ(check.ReadString("s0", ""), "ver");
    EXPECT_EQ(check.ReadString("s2", ""), "set gain 3");

    LoadSerialHistory(profile, list);
    EXPECT_EQ(list, (List{"ver", " leading blank", "set gain 3"})) << "a save reads back unchanged";
}

TEST(SerialCommandHistory, ASessionKeepsElevenMostRecentCommands)
{
    TempDir dir;
    // The profile file does not exist yet, so the first load yields an empty list.
    platform::ProfileFile profile(dir.File("kordex.ini"));
    List list;
    LoadSerialHistory(profile, list);
    // After cmd0…cmd14 each go on top, the cap of 11 leaves cmd14 down to cmd4. Using cmd8 again
    // then moves it to the top, which gives the order expected below.
    for (const std::string& command : Numbered("cmd", 15)) UseSerialCommand(list, command);
    UseSerialCommand(list, "cmd8");
    SaveSerialHistory(profile, list);

    LoadSerialHistory(profile, list);
    EXPECT_EQ(list, (List{"cmd8", "cmd14", "cmd13", "cmd12", "cmd11", "cmd10", "cmd9", "cmd7", "cmd6", "cmd5",
                          "cmd4"}));
}

}  // namespace
}  // namespace kordex
