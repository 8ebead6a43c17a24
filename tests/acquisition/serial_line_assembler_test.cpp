// The serial console's line assembly and escape removal, fed directly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acquisition/serial_line_assembler.h"

namespace kordex {
namespace {

// Feeds every read in order to the one assembler and collects each completed line through the
// callback, so a line split across reads comes out once; an unfinished tail stays inside the
// assembler, where Pending() shows it.
std::vector<std::string> Lines(SerialLineAssembler& assembler, const std::vector<std::string>& reads)
{
    std::vector<std::string> lines;
    for (const std::string& read : reads)
        assembler.Feed(read, [&lines](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

// One case: `input` goes in as a single read, `lines` are the completed lines expected from it and
// `pending` is the text expected to stay unfinished.
struct AssemblyCase {
    const char* name;
    std::string input;
    std::vector<std::string> lines;
    std::string pending;
};

TEST(SerialLineAssembly, LinesPromptsAndEscapes)
{
    using namespace std::string_literals;
    const AssemblyCase cases[] = {
        {"login prompt ends at its colon; the blank starts the next line", "login: ", {"login:"}, " "},
        {"prompts compare without regard to case", "LoGiN:PassWord:", {"LoGiN:", "PassWord:"}, ""},
        {"a prompt inside a line ends it there", "user login: root\r", {"user login:", " root"}, ""},
        {"CR, LF and CRLF end lines; empty lines are none", "a\rb\nc\r\n\r\n\n", {"a", "b", "c"}, ""},
        {"colour sequences leave the plain text", "\x1b[1;32mtext\x1b[0m\r\n", {"text"}, ""},
        {"escape and another character: the character stays", "\x1b" "Mab\r", {"Mab"}, ""},
        {"an escape after an escape starts the sequence anew", "x\x1b\x1b[0my\r", {"xy"}, ""},
        {"a bracket sequence without 'm' runs to the line end", "a\x1b[2Jb\r", {"a"}, ""},
        {"an escape at the line end is dropped", "end\x1b\r", {"end"}, ""},
        {"NUL bytes are dropped, other bytes kept", "a\0b\x01\xff\r"s, {"ab\x01\xff"}, ""},
        {"a line of escapes only is an empty line", "\x1b[0m\r", {""}, ""},
        {"text without line end waits", "partial", {}, "partial"},
    };
    for (const AssemblyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh assembler for each case, so pending text from one case cannot leak into the
        // next.
        SerialLineAssembler assembler;
        EXPECT_EQ(Lines(assembler, {c.input}), c.lines);
        EXPECT_EQ(assembler.Pending(), c.pending);
    }
}

TEST(SerialLineAssembly, EverySplitIntoTwoReadsGivesTheSameLines)
{
    // Escape sequences, prompts and line ends cut at every possible place.
    const std::string stream = "\x1b[1;32mgreen\x1b[0m\r\nlogin: \x1b" "Aroot\x1b[0m\rPassword:\n";
    SerialLineAssembler whole;
    const std::vector<std::string> expected = Lines(whole, {stream});
    ASSERT_EQ(expected, (std::vector<std::string>{"green", "login:", " Aroot", "Password:"}));
    // The cut runs from 0 to the full size inclusive, so an empty first read and an empty second
    // read are both tried.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        SCOPED_TRACE(cut);
        SerialLineAssembler split;
        EXPECT_EQ(Lines(split, {stream.substr(0, cut), stream.substr(cut)}), expected);
    }
}

TEST(SerialLineAssembly, AFullLineDropsItsOldestCharacters)
{
    // 89 + 511 = 600 characters with no line end; only the newest 511 may survive, so `kept` is
    // the input without its first 89 'x'.
    std::string input(89, 'x');
    for (int i = 0; i < 511; ++i) input += static_cast<char>('0' + i % 10);
    ASSERT_EQ(input.size(), 600u);
    const std::string kept = input.substr(89);

    SerialLineAssembler assembler;
    EXPECT_TRUE(Lines(assembler, {input}).empty());
    EXPECT_EQ(assembler.Pending(), kept);
    // A carriage return alone completes the kept 511 characters as one line and leaves nothing
    // pending.
    EXPECT_EQ(Lines(assembler, {"\r"}), std::vector<std::string>{kept});
    EXPECT_EQ(assembler.Pending(), "");

    // The ring keeps working after it wrapped: a prompt still ends the line.
    EXPECT_EQ(Lines(assembler, {std::string(1000, 'y') + "login:"}),
              std::vector<std::string>{std::string(505, 'y') + "login:"});
}

// ReceivedLogLine puts '<' before the line and keeps at most 254 of its characters, so a
// 511-character line shows only its first 254.
TEST(SerialLineAssembly, LogLineShowsAtMost254Characters)
{
    EXPECT_EQ(ReceivedLogLine("abc"), "<abc");
    EXPECT_EQ(ReceivedLogLine(""), "<");
    const std::string line(511, 'z');
    EXPECT_EQ(ReceivedLogLine(line), "<" + std::string(254, 'z'));
}

// Removal without any line assembly: a lone escape or an unfinished bracket sequence leaves
// nothing, and an 'm' outside a sequence stays.
TEST(SerialLineAssembly, RemovalStandsAlone)
{
    EXPECT_EQ(RemoveEscapeSequences("\x1b[0;1;33;44mwarn\x1b[m ok"), "warn ok");
    EXPECT_EQ(RemoveEscapeSequences("\x1b"), "");
    EXPECT_EQ(RemoveEscapeSequences("\x1b["), "");
    EXPECT_EQ(RemoveEscapeSequences("m\x1b" "m"), "mm");
}

}  // namespace
}  // namespace kordex
