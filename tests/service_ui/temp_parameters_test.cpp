// The [temp parameters] table: names, defaults, limits, and the purge of
// listed calibration files.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "frame/log.h"
#include "frame/ui_log_list.h"
#include "platform/paths.h"
#include "service_ui/purge_files.h"
#include "service_ui/temp_parameters.h"
#include "support/temp_dir.h"

namespace kordex::service_ui {
namespace {

using test_support::ReadText;
using test_support::TempDir;
using test_support::WriteText;

// All twelve keys, so the uniqueness test covers each of them.
constexpr TempKey kAllKeys[] = {
    TempKey::MergeFrame1,       TempKey::MergeFrame2,       TempKey::MergeResult,  TempKey::MergeConstant,
    TempKey::MergeOpCode,       TempKey::CalAuxDark,        TempKey::CalAuxBright, TempKey::CalAuxResult,
    TempKey::CalAuxAutoName,    TempKey::PurgeAll,          TempKey::AuxViewImageWidth,
    TempKey::AuxViewImageHeight,
};

TEST(TempParameters, DefaultsOfAMissingSection)
{
    TempDir dir;
    // The ini file does not exist, so every read returns a default. Path defaults are built from
    // the given directory, and the two AuxView sizes default to the 688 and 910 passed in.
    TempParameters temp(dir.File("kordex.ini"), {"/home/u/CAL/", 688, 910}, nullptr);
    struct Case {
        TempKey key;
        const char* name;
        const char* defaultText;
    };
    const Case cases[] = {
        {TempKey::MergeFrame1, "MergeByORFrame1", "/home/u/CAL/bpm.raw"},
        {TempKey::MergeFrame2, "MergeByORFrame2", "/home/u/CAL/bpmm.raw"},
        {TempKey::MergeResult, "MergeByORFrameRes", "/home/u/CAL/bpmm.raw"},
        {TempKey::MergeConstant, "MergeByOrFrameConst", "32767"},
        {TempKey::MergeOpCode, "MergeByORFrameOpCode", "0"},
        {TempKey::CalAuxDark, "CalAuxOfsDark", "/home/u/CAL/dark.raw"},
        {TempKey::CalAuxBright, "CalAuxOfsBright", "/home/u/CAL/bright.raw"},
        {TempKey::CalAuxResult, "CalAuxOfsResult", "/home/u/CAL/calib_ofs.raw"},
        {TempKey::CalAuxAutoName, "CalAuxAutoName", "0"},
        {TempKey::PurgeAll, "PurgeAll", "1"},
        {TempKey::AuxViewImageWidth, "AuxViewImageWidth", "688"},
        {TempKey::AuxViewImageHeight, "AuxViewImageHeight", "910"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(TempKeyName(c.key), c.name);
        // Path keys are read as text. The others are read as numbers and turned into strings so
        // that one table can compare both kinds.
        const std::string read = IsPathKey(c.key) ? temp.Text(c.key) : std::to_string(temp.Number(c.key));
        EXPECT_EQ(read, c.defaultText) << c.name;
    }
    EXPECT_FALSE(platform::FileExists(dir.File("kordex.ini"))) << "reading never writes";
}

TEST(TempParameters, EveryKeyHasItsOwnName)
{
    std::set<std::string> names;
    // set::insert returns false in .second on a repeat, which flags a name shared by two keys.
    for (TempKey key : kAllKeys) EXPECT_TRUE(names.insert(TempKeyName(key)).second) << TempKeyName(key);
}

TEST(TempParameters, WrittenValuesReadBackAndStrayNumbersAreLimited)
{
    TempDir dir;
    const std::string ini = dir.File("kordex.ini");
    // The [Settings] section is there to show that writing one section keeps the others.
    WriteText(ini, "[Settings]\nVReset=250\n[temp parameters]\nMergeByORFrameOpCode=9\nAuxViewImageWidth=3\n");
    UiLogList list;
    Log log(&list);
    TempParameters temp(ini, {"/cal/", 688, 910}, &log);
    // The stored 9 is limited to the range 0..3. The width 3 is raised to 16, which writes the
    // second warning line.
    EXPECT_EQ(temp.Number(TempKey::MergeOpCode), 3);
    EXPECT_EQ(temp.Number(TempKey::AuxViewImageWidth), 16);
    const auto lines = list.Backlog();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "WRN: MergeByORFrameOpCode=9 out of range 0..3, 3 used");

    temp.WriteText(TempKey::MergeFrame1, "/x/first.raw");
    temp.WriteNumber(TempKey::MergeConstant, -12);
    // A second instance on the same file reads back what was written, including the negative
    // constant -12, so writes go straight to the file.
    TempParameters again(ini, {"/cal/", 688, 910}, nullptr);
    EXPECT_EQ(again.Text(TempKey::MergeFrame1), "/x/first.raw");
    EXPECT_EQ(again.Number(TempKey::MergeConstant), -12);
    EXPECT_NE(ReadText(ini).find("VReset=250"), std::string::npos) << "other sections stay";
}

TEST(PurgeFiles, DeletesInListOrderAndStopsAtTheFirstFailure)
{
    TempDir dir;
    const std::string cal = dir.Path() + "/";
    // One file is created with an upper-case name, to check that list names are matched regardless
    // of case.
    for (const char* name : {"x00100A.raw", "X00200A.RAW", "x00300A.raw"}) WriteText(cal + name, "f");
    // Names match without regard to case; the missing one stops the loop.
    const PurgeOutcome outcome = PurgeFiles(cal, {"x00100A.raw", "x00200a.raw", "gone.raw", "x00300A.raw"});
    EXPECT_EQ(outcome.deleted, 2);
    EXPECT_EQ(outcome.failedPath, cal + "gone.raw");
    EXPECT_FALSE(platform::FileExists(cal + "x00100A.raw"));
    EXPECT_FALSE(platform::FileExists(cal + "X00200A.RAW"));
    EXPECT_TRUE(platform::FileExists(cal + "x00300A.raw"));

    // When every listed file is deleted, failedPath is empty.
    const PurgeOutcome one = PurgeFiles(cal, {"x00300A.raw"});
    EXPECT_EQ(one.deleted, 1);
    EXPECT_EQ(one.failedPath, "");
    // An empty name never reaches the directory itself.
    EXPECT_EQ(PurgeFiles(cal, {""}).failedPath, cal);
    EXPECT_TRUE(platform::DirectoryExists(cal));

    EXPECT_EQ(PurgedCountText(3), "3 files were deleted");
    EXPECT_EQ(CantDeleteText("/c/a.raw"), "Can't delete file\n/c/a.raw");
}

}  // namespace
}  // namespace kordex::service_ui
