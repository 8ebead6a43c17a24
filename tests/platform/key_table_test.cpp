// KeyRow: reading and writing through a record's key table, nested and
// array fields, text capacity, the float rule, tags, and the texts of the
// documentation.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/key_table.h"
#include "support/temp_dir.h"

namespace {

using platform::Element;
using platform::Field;
using platform::KeyRow;
using platform::Range;
using test_support::ReadText;
using test_support::TempDir;
using test_support::WriteText;

// Inner is reached only through Record::inner, so the Depth row exercises a field path of two
// members rather than one.
struct Inner {
    int depth = 3;
};

// Each default here is the value a test expects to survive when its key is absent or rejected: an
// int, a double, a float, a text, a nested int and one array element each stand for one kind of
// row.
struct Record {
    int count = 7;
    double level = 0.25;
    float factor = 1.5f;
    std::string name = "dark";
    Inner inner;
    double gains[2] = {2.0, 3.0};
};

// Each row gives the key, the field accessor and the description, then an optional range, a text
// capacity and a tag. Name's 5 is the capacity that cuts "abcdefgh" to "abcde". Count's trailing
// 0, 1 and Depth's 0, 2 put tag 1 on Count and tag 2 on Depth, which the partial-write test
// selects by mask.
constexpr KeyRow<Record> kRows[] = {
    {"Count", Field<&Record::count>(), "a count", Range(0, 99), 0, 1},
    {"Level", Field<&Record::level>(), "a level"},
    {"Factor", Field<&Record::factor>(), "a factor", Range(0.5, 4)},
    {"Name", Field<&Record::name>(), "a name", {}, 5},
    {"Depth", Field<&Record::inner, &Inner::depth>(), "a nested field", {}, 0, 2},
    {"Gain1", Element<&Record::gains, 1>(), "an array element"},
};

// The profile file does not exist yet, so every lookup misses. ReadKey reports a miss as false,
// and ReadKeys leaves each field as it was.
TEST(KeyTableTest, MissingKeysKeepTheFieldsAndNothingIsWritten)
{
    TempDir dir;
    platform::ProfileFile p(dir.File("k.ini"));
    p.SetSection("S");
    Record r;
    platform::ReadKeys(p, kRows, r);
    EXPECT_EQ(r.count, 7);
    EXPECT_EQ(r.level, 0.25);
    EXPECT_EQ(r.factor, 1.5f);
    EXPECT_EQ(r.name, "dark");
    EXPECT_EQ(r.inner.depth, 3);
    EXPECT_EQ(r.gains[1], 3.0);
    EXPECT_FALSE(platform::ReadKey(p, kRows[0], r));
    EXPECT_TRUE(ReadText(dir.File("k.ini")).empty()) << "reading never writes";
}

TEST(KeyTableTest, EveryTypeIsReadIntoItsField)
{
    TempDir dir;
    WriteText(dir.File("k.ini"),
              "[S]\ncount=12\nLEVEL=0.5\nFactor=nan\nName=abcdefgh\nDepth=-4\nGain1=9.5\n");
    platform::ProfileFile p(dir.File("k.ini"));
    // The section is asked for as "s" against "[S]", and the keys are written "count" and "LEVEL"
    // against "Count" and "Level", so the reads show that section and key lookup ignore case.
    p.SetSection("s");
    Record r;
    EXPECT_TRUE(platform::ReadKey(p, kRows[0], r));
    platform::ReadKeys(p, kRows, r);
    EXPECT_EQ(r.count, 12);
    EXPECT_EQ(r.level, 0.5);
    EXPECT_EQ(r.factor, 1.5f) << "a float that is not finite keeps its value";
    EXPECT_EQ(r.name, "abcde") << "cut to the capacity";
    EXPECT_EQ(r.inner.depth, -4);
    EXPECT_EQ(r.gains[1], 9.5);
    // Only gains[1] has a row, so gains[0] keeps its default of 2.0.
    EXPECT_EQ(r.gains[0], 2.0);
}

// A double row accepts "inf" as it stands. A float row rejects 1e300 because it overflows single
// precision, so the float keeps its old value.
TEST(KeyTableTest, AnInfiniteDoubleIsTakenAsRead)
{
    TempDir dir;
    WriteText(dir.File("k.ini"), "[S]\nLevel=inf\nFactor=1e300\n");
    platform::ProfileFile p(dir.File("k.ini"));
    p.SetSection("S");
    Record r;
    platform::ReadKeys(p, kRows, r);
    EXPECT_TRUE(std::isinf(r.level));
    EXPECT_EQ(r.factor, 1.5f) << "1e300 is not finite in single precision";
}

TEST(KeyTableTest, WritesInTableOrderWithTheFileEncoding)
{
    TempDir dir;
    platform::ProfileFile p(dir.File("k.ini"));
    p.SetSection("S");
    Record r;
    r.name = " x";
    platform::WriteKeys(p, kRows, r);
    EXPECT_EQ(ReadText(dir.File("k.ini")),
              "[S]\nCount=7\nLevel=0.250000\nFactor=1.500000\nName=\\ x\nDepth=3\nGain1=3.000000\n");
    Record back;
    // The name is cleared first, so a read-back of " x" can only have come from the file.
    back.name.clear();
    platform::ReadKeys(p, kRows, back);
    EXPECT_EQ(back.name, " x");
}

// The mask selects rows by tag. Mask 2 writes only Depth. Mask 1 | 2 then rewrites Depth where it
// already stands and appends Count after it, which is why Count comes second here although it is
// first in the table.
TEST(KeyTableTest, TagsPickTheRowsOfAPartialWrite)
{
    TempDir dir;
    platform::ProfileFile p(dir.File("k.ini"));
    p.SetSection("S");
    platform::WriteKeys(p, kRows, Record{}, 2);
    EXPECT_EQ(ReadText(dir.File("k.ini")), "[S]\nDepth=3\n");
    platform::WriteKeys(p, kRows, Record{}, 1 | 2);
    EXPECT_EQ(ReadText(dir.File("k.ini")), "[S]\nDepth=3\nCount=7\n");
}

// The match ignores case but must cover the whole key: "Gain" is only a prefix of "Gain1", so it
// finds nothing.
TEST(KeyTableTest, KeysAreFoundWithoutRegardToCase)
{
    EXPECT_EQ(platform::FindKey(kRows, "gain1"), &kRows[5]);
    EXPECT_EQ(platform::FindKey(kRows, "COUNT"), &kRows[0]);
    EXPECT_EQ(platform::FindKey(kRows, "Gain"), nullptr);
}

// NumberText drops trailing zeros and a trailing point, so 0.25 shows as "0.25" and 65535.0 shows
// as "65535". RangeText gives an empty text for a row that has no range.
TEST(KeyTableTest, TextsForTheDocumentation)
{
    const Record r;
    EXPECT_EQ(platform::TypeText(kRows[0]), "int");
    EXPECT_EQ(platform::TypeText(kRows[1]), "real");
    EXPECT_EQ(platform::TypeText(kRows[2]), "float");
    EXPECT_EQ(platform::TypeText(kRows[3]), "text, up to 5 characters");
    EXPECT_EQ(platform::ValueText(kRows[0], r), "7");
    EXPECT_EQ(platform::ValueText(kRows[1], r), "0.25");
    EXPECT_EQ(platform::ValueText(kRows[3], r), "\"dark\"");
    EXPECT_EQ(platform::RangeText(kRows[0].range), "0..99");
    EXPECT_EQ(platform::RangeText(kRows[2].range), "0.5..4");
    EXPECT_EQ(platform::RangeText(kRows[1].range), "");
    EXPECT_EQ(platform::NumberText(0.0001f), "0.0001");
    EXPECT_EQ(platform::NumberText(0.1), "0.1");
    EXPECT_EQ(platform::NumberText(65535.0), "65535");
    EXPECT_EQ(platform::NumberText(-1000.0), "-1000");
}

}  // namespace
