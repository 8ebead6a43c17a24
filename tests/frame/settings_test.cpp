// Settings: location, defaults, capacities and the write-backs.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>
#include <string>

#include "frame/settings.h"
#include "platform/paths.h"
#include "support/key_table_checks.h"
#include "support/temp_dir.h"

namespace kordex {
namespace {

using test_support::ReadText;
using test_support::TempDir;
using test_support::WriteText;

// The settings file does not exist, so every key takes its default. The cut size is the frame size
// with width and height swapped: 688 by 910.
TEST(SettingsTest, NoFileGivesEveryDefault)
{
    TempDir dir;
    platform::ProfileFile p(dir.File("kordex.ini"));
    std::string warnings;
    // The second argument is the library directory, given here with a trailing slash.
    const LibrarySettings s = LoadSettings(p, dir.Path() + "/", &warnings);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(s.geometry.frameWidth, 910);
    EXPECT_EQ(s.geometry.frameHeight, 688);
    EXPECT_EQ(s.geometry.rotation, 1);
    EXPECT_EQ(s.geometry.flip, 1);
    EXPECT_EQ(s.geometry.cutWidth, 688);
    EXPECT_EQ(s.geometry.cutHeight, 910);
    EXPECT_EQ(s.homeDir, "~/Opticor/");
    EXPECT_EQ(s.pid, "2001");
    EXPECT_EQ(s.maskAutoBPMDark, "dark");
    EXPECT_EQ(s.maskAutoBPMBright, "A??_?????");
    EXPECT_EQ(s.numParallelThreads, 2);
    EXPECT_EQ(s.vReset, 330);
    EXPECT_EQ(s.rcCutOff, 140);
    EXPECT_EQ(s.rcCutOffR, 140);
    EXPECT_EQ(s.calSatValue, 65535);
    EXPECT_DOUBLE_EQ(s.ipProtContSmooth, 2.0);
    EXPECT_DOUBLE_EQ(s.badPixMap.brightRDevLo, 0.15);
    EXPECT_EQ(s.badPixMap.radius, 30);
    EXPECT_EQ(s.deSpeckle.bpmThreshold1Side, 450);
    EXPECT_EQ(s.deSpeckle.lnDetType, 2);
    EXPECT_EQ(s.settingsChanged, 0);
    EXPECT_FALSE(platform::FileExists(dir.File("kordex.ini"))) << "reading never writes";
    // Loading leaves the profile on its last section read, DeSpeckle. The tests below call
    // SetSection before they read Settings keys back.
    EXPECT_EQ(p.Section(), "DeSpeckle");
}

// RCCutOffR is absent, so it takes RCCutOff's 100 rather than its own default of 140.
TEST(SettingsTest, RcCutOffRDefaultsToRcCutOff)
{
    TempDir dir;
    WriteText(dir.File("kordex.ini"), "[Settings]\nRCCutOff=100\n");
    platform::ProfileFile p(dir.File("kordex.ini"));
    EXPECT_EQ(LoadSettings(p, dir.Path() + "/", nullptr).rcCutOffR, 100);
}

TEST(SettingsTest, EmptyHomeDirIsTheLibraryDirectoryAndIsWrittenBackResolved)
{
    TempDir dir;
    // A lone backslash is how an empty value is stored, matching the "\\" that the table-order
    // test writes for empty values.
    WriteText(dir.File("kordex.ini"), "[Settings]\nHomeDir=\\\n");
    platform::ProfileFile p(dir.File("kordex.ini"));
    // The directory is given without a trailing slash, and the resolved home directory gains one.
    LibrarySettings s = LoadSettings(p, "/opt/kordex/lib", nullptr);
    EXPECT_EQ(s.homeDir, "/opt/kordex/lib/");
    WriteSettings(p, s);
    p.SetSection("Settings");
    // The resolved path is written back, not the backslash.
    EXPECT_EQ(p.ReadString("HomeDir", ""), "/opt/kordex/lib/");
}

TEST(SettingsTest, StringsAreCutToTheirCapacities)
{
    TempDir dir;
    // 400 characters exceed every capacity. The cut home directory still ends in '/' at exactly
    // kHomeDirCapacity characters.
    const std::string longText(400, 'x');
    WriteText(dir.File("kordex.ini"), "[Settings]\nHomeDir=/" + longText + "\nPID=" + longText +
                                          "\nMaskAutoBPMDark=" + longText + "\n");
    platform::ProfileFile p(dir.File("kordex.ini"));
    const LibrarySettings s = LoadSettings(p, "/lib/", nullptr);
    EXPECT_EQ(s.homeDir.size(), kHomeDirCapacity);
    EXPECT_EQ(s.homeDir.back(), '/');
    EXPECT_EQ(s.pid.size(), kPidCapacity);
    EXPECT_EQ(s.maskAutoBPMDark.size(), kMaskCapacity);
}

TEST(SettingsTest, UnusableGeometryInTheFileKeepsTheDefaultsWithAWarning)
{
    TempDir dir;
    // A zero width and a left cut that can no longer be used both leave the default geometry in
    // place, and the warning text begins with "WRN: ".
    WriteText(dir.File("kordex.ini"), "[Settings]\nFrameWidth=0\nImgCutLeft=5\n");
    platform::ProfileFile p(dir.File("kordex.ini"));
    std::string warnings;
    const LibrarySettings s = LoadSettings(p, "/lib/", &warnings);
    EXPECT_EQ(s.geometry.frameWidth, 910);
    EXPECT_EQ(s.geometry.cutLeft, 0);
    EXPECT_EQ(s.geometry.cutWidth, 688);
    EXPECT_EQ(warnings.rfind("WRN: ", 0), 0u) << warnings;
}

// The search order is: a non-empty explicit path, then a file in the library directory (name
// compared without case), then one in its parent. Failing all of these, the library-directory path
// is returned so the file can be created there.
TEST(SettingsTest, LocationPrefersLibraryDirectoryThenParentThenCreatesBeside)
{
    TempDir dir;
    const std::string libDir = dir.File("lib");
    ASSERT_EQ(mkdir(libDir.c_str(), 0755), 0);
    const std::string library = libDir + "/libkordex.so";

    EXPECT_EQ(LocateSettingsFile(library, nullptr), libDir + "/kordex.ini") << "nothing exists yet";

    WriteText(dir.File("kordex.ini"), "[Settings]\n");
    EXPECT_EQ(LocateSettingsFile(library, nullptr), dir.File("kordex.ini"));

    WriteText(libDir + "/Kordex.INI", "[Settings]\n");
    EXPECT_EQ(LocateSettingsFile(library, nullptr), libDir + "/Kordex.INI") << "names ignore case";

    EXPECT_EQ(LocateSettingsFile(library, "/etc/site.ini"), "/etc/site.ini");
    // An empty override counts as no override.
    EXPECT_EQ(LocateSettingsFile(library, ""), libDir + "/Kordex.INI");
}

TEST(SettingsTest, ParentDirectoryFileIsReadAndWrittenBack)
{
    TempDir dir;
    const std::string libDir = dir.File("lib");
    ASSERT_EQ(mkdir(libDir.c_str(), 0755), 0);
    // A leading comment line and one key must survive the write-back.
    WriteText(dir.File("kordex.ini"), "; site settings\n[Settings]\nFrameWidth=1000\n");
    platform::ProfileFile p(LocateSettingsFile(libDir + "/libkordex.so", nullptr));
    LibrarySettings s = LoadSettings(p, libDir + "/", nullptr);
    EXPECT_EQ(s.geometry.frameWidth, 1000);

    s.vReset = 300;
    s.deSpeckle.lnDetThreshold = 111;
    WriteSettings(p, s);
    // The file found in the parent directory is updated in place, and no copy appears beside the
    // library.
    EXPECT_FALSE(platform::FileExists(libDir + "/kordex.ini"));
    const std::string text = ReadText(dir.File("kordex.ini"));
    // The comment and the section header stay at the very start of the file.
    EXPECT_EQ(text.rfind("; site settings\n[Settings]\n", 0), 0u) << text;
    EXPECT_NE(text.find("VReset=300\n"), std::string::npos);
    EXPECT_NE(text.find("[DeSpeckle]"), std::string::npos);

    platform::ProfileFile again(dir.File("kordex.ini"));
    const LibrarySettings back = LoadSettings(again, libDir + "/", nullptr);
    EXPECT_EQ(back.vReset, 300);
    EXPECT_EQ(back.deSpeckle.lnDetThreshold, 111);
    EXPECT_EQ(back.geometry.frameWidth, 1000);
    // ipProtContWeight was never in the file, yet its default 1.0 comes back after the full write.
    EXPECT_DOUBLE_EQ(back.ipProtContWeight, 1.0);
}

TEST(SettingsTest, PartialWritesTouchOnlyTheirKeys)
{
    TempDir dir;
    platform::ProfileFile p(dir.File("kordex.ini"));
    LibrarySettings s = LoadSettings(p, "/lib/", nullptr);
    s.geometry.cutLeft = 7;
    s.vReset = 250;
    WriteCutMargins(p, s);
    // Into a new file, WriteCutMargins writes only the four ImgCut keys under [Settings],
    // including the three that are zero.
    EXPECT_EQ(ReadText(dir.File("kordex.ini")),
              "[Settings]\nImgCutLeft=7\nImgCutTop=0\nImgCutRight=0\nImgCutBottom=0\n");

    p.SetSection("Settings");
    WriteVResetAndCutOffs(p, s);
    platform::ProfileFile check(dir.File("kordex.ini"));
    check.SetSection("Settings");
    EXPECT_EQ(check.ReadInt("VReset", 0), 250);
    // RCCutOffR is written even though it still holds its default of 140. FrameWidth stays absent,
    // so neither partial write adds the other keys.
    EXPECT_EQ(check.ReadInt("RCCutOffR", 0), 140);
    EXPECT_EQ(check.ReadString("FrameWidth", "missing"), "missing");
}

TEST(SettingsTest, KeyTablesAreSound)
{
    std::set<std::string> settings, badPixMap, deSpeckle;
    // Each table is checked against a default-built struct, and its key names are collected. The
    // counts below pin the size of each table.
    test_support::ExpectSoundKeyTable(SettingsKeys(), LibrarySettings{}, &settings);
    test_support::ExpectSoundKeyTable(BadPixMapKeys(), BadPixMapSettings{}, &badPixMap);
    test_support::ExpectSoundKeyTable(DeSpeckleKeys(), DeSpeckleSettings{}, &deSpeckle);
    EXPECT_EQ(settings.size(), 42u);
    EXPECT_EQ(badPixMap.size(), 6u);
    EXPECT_EQ(deSpeckle.size(), 5u);
}

// The expected [Settings] block is rebuilt from the key table. Quotes are stripped from string
// values, reals are printed with %f and empty values are written as a backslash.
TEST(SettingsTest, NewFileHoldsTheKeysInTableOrder)
{
    TempDir dir;
    platform::ProfileFile p(dir.File("kordex.ini"));
    WriteSettings(p, LoadSettings(p, "/lib/", nullptr));
    std::string expected = "[Settings]\n";
    const LibrarySettings defaults;
    for (const auto& row : SettingsKeys()) {
        std::string value = platform::ValueText(row, defaults);
        if (value.front() == '"') value = value.substr(1, value.size() - 2);
        if (platform::TypeOf(row) == platform::KeyType::kReal) value = platform::Format("%f", std::stod(value));
        if (value.empty()) value = "\\";
        expected += std::string(row.key) + "=" + value + "\n";
    }
    const std::string text = ReadText(dir.File("kordex.ini"));
    // Only the prefix is compared. The BadPixMap and DeSpeckle sections follow, each opening with
    // its first key.
    EXPECT_EQ(text.substr(0, expected.size()), expected);
    EXPECT_NE(text.find("\n[BadPixMap]\nRadius=30\n"), std::string::npos);
    EXPECT_NE(text.find("\n[DeSpeckle]\nBPM_Enable=0\n"), std::string::npos);
}

}  // namespace
}  // namespace kordex
