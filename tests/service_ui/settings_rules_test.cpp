// The settings dialogs' rules without Qt: V-Reset ranges, limiting and
// stepping, the values taken over on OK, the logged frames' dimension and
// the limiting of out-of-range values.
#include <gtest/gtest.h>

#include "frame/log.h"
#include "frame/settings.h"
#include "frame/ui_log_list.h"
#include "service_ui/control_ranges.h"
#include "service_ui/detector_settings_rules.h"
#include "service_ui/logging_settings_rules.h"

namespace kordex::service_ui {
namespace {

// The cases show the range for each entry: entry 0 allows 0..500, entry 1 allows 200..400 and
// entry 2 allows 100..300. Any other entry (7 here) uses entry 0's range. For example, entry 1
// limits 150 up to 200.
TEST(DetectorSettingsRules, VResetStaysInsideItsEntrysRange)
{
    struct Case {
        int stepBase, value, limited;
    };
    const Case cases[] = {
        {0, -20, 0},  {0, 333, 333}, {0, 600, 500}, {1, 330, 330}, {1, 150, 200}, {1, 450, 400},
        {2, 330, 300}, {2, 50, 100},  {2, 100, 100}, {7, 600, 500},  // any other entry: as entry 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(LimitVReset(c.value, c.stepBase), c.limited) << "entry " << c.stepBase << " value " << c.value;
    // The step is 5 for entry 0 and 2 for entries 1 and 2.
    EXPECT_EQ(VResetStep(0), 5);
    EXPECT_EQ(VResetStep(1), 2);
    EXPECT_EQ(VResetStep(2), 2);
}

// The first step moves to the next multiple of the step in the given direction, and later steps
// move a whole step each. With step 5: 333 +1 gives 335, 333 -1 gives 330, 333 +3 gives 345 and
// 330 +1 gives 335. Results stay inside the range: 498 +1 gives 500, and 0 -1 stays at 0.
TEST(DetectorSettingsRules, TheSpinStepsToMultiplesOfTheStep)
{
    struct Case {
        int stepBase, value, steps, expected;
    };
    const Case cases[] = {
        {0, 333, 1, 335},  {0, 333, -1, 330}, {0, 330, 1, 335}, {0, 330, -1, 325}, {0, 498, 1, 500},
        {0, 500, 1, 500},  {0, 2, -1, 0},     {0, 0, -1, 0},     {0, 333, 3, 345}, {0, 333, -2, 325},
        {1, 331, 1, 332},  {1, 331, -1, 330}, {1, 400, 1, 400},  {1, 200, -1, 200},
        {2, 101, -1, 100}, {2, 299, 1, 300},  {2, 300, 0, 300},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StepVReset(c.value, c.stepBase, c.steps), c.expected)
            << "entry " << c.stepBase << " value " << c.value << " steps " << c.steps;
}

TEST(DetectorSettingsRules, CutOffControlsOnlyForRc)
{
    // Only mode 3, listed as "RC" among the descramble choices, enables the cut-off controls.
    for (int mode = 0; mode < 4; ++mode) EXPECT_EQ(CutOffControlsEnabled(mode), mode == 3) << mode;
    EXPECT_STREQ(kDescrambleChoices[3], "RC");
}

TEST(DetectorSettingsRules, OkTakesTheValuesOverWithinTheirLimits)
{
    // A default LibrarySettings shows the values the dialog opens with.
    LibrarySettings s;
    DetectorSettings d = DetectorSettingsOf(s);
    EXPECT_EQ(d.pid, "2001");
    EXPECT_EQ(d.descramble, 1);
    EXPECT_EQ(d.vResetStepBase, 1);
    EXPECT_EQ(d.vReset, 330);
    EXPECT_FALSE(d.bright61);
    EXPECT_TRUE(d.invert);
    EXPECT_EQ(d.rcCutOff, 140);
    EXPECT_EQ(d.rcCutOffR, 140);

    // The edits go past the limits. pid is cut to 39 characters, V-Reset 350 on entry 2 is limited
    // to 300, and rcCutOffR 1200 is limited to 999. rcCutOff 90 is kept, and the true flags are
    // stored as 1.
    d.pid = std::string(50, '7');
    d.vResetStepBase = 2;
    d.vReset = 350;
    d.descramble = 3;
    d.bright61 = true;
    d.debugAcqDump = true;
    d.rcCutOff = 90;
    d.rcCutOffR = 1200;
    ApplyDetectorSettings(d, s);
    EXPECT_EQ(s.pid, std::string(39, '7'));
    EXPECT_EQ(s.vResetStepBase, 2);
    EXPECT_EQ(s.vReset, 300);
    EXPECT_EQ(s.descramble, 3);
    EXPECT_EQ(s.bright61, 1);
    EXPECT_EQ(s.debugAcqDump, 1);
    // invert was not edited, so its default of 1 carries over.
    EXPECT_EQ(s.invert, 1);
    EXPECT_EQ(s.rcCutOff, 90);
    EXPECT_EQ(s.rcCutOffR, 999);
}

TEST(LoggingSettingsRules, DimensionOfTheLoggedFrames)
{
    // The divisor truncates: 910/3 gives 303 and 688/3 gives 229. A divisor of 0 or less leaves
    // the full size, the same as 1.
    EXPECT_EQ(LoggedFrameDimension(910, 688, 1), "910x688");
    EXPECT_EQ(LoggedFrameDimension(910, 688, 3), "303x229");
    EXPECT_EQ(LoggedFrameDimension(910, 688, 0), "910x688");
    EXPECT_EQ(LoggedFrameDimension(910, 688, -4), "910x688");
}

TEST(ControlRanges, OutOfRangeValuesAreLimitedWithAWarning)
{
    UiLogList list;
    Log log(&list);
    // An in-range value comes back unchanged and logs nothing.
    EXPECT_EQ(Limited(&log, "RCCutOff", 140, SettingRange("RCCutOff")), 140);
    EXPECT_TRUE(list.Backlog().empty());
    EXPECT_EQ(Limited(&log, "RCCutOff", 1500, SettingRange("RCCutOff")), 999);
    EXPECT_EQ(Limited(&log, "LogAcqFramesNumDark", -9, SettingRange("LogAcqFramesNumDark")), -1);
    // With no log the value is still limited, to 65535, but no line is written. That is why the
    // backlog holds only two warnings.
    EXPECT_EQ(Limited(nullptr, "Cal_SatValue", 70000, SettingRange("Cal_SatValue")), 65535);
    const auto lines = list.Backlog();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "WRN: RCCutOff=1500 out of range 0..999, 999 used");
    EXPECT_EQ(lines[1], "WRN: LogAcqFramesNumDark=-9 out of range -1..9999, -1 used");
}

}  // namespace
}  // namespace kordex::service_ui
