/*
 * Builds the detector dialog's rules on the settings key table's ranges and the acquisition's
 * voltage ranges. A step/base outside the table's range is read as entry 0, and V-Reset is limited
 * to the voltage range of its entry and stepped in that entry's step. The settings become dialog
 * values and go back again with each value limited.
 */
#include "service_ui/detector_settings_rules.h"

#include "acquisition/vendor_requests.h"
#include "frame/settings.h"
#include "platform/text.h"

namespace kordex::service_ui {
namespace {

// The entry the combo shows for a stored VResetStepBase: the acquisition
// takes every value but 1 and 2 as entry 0.
int EntryOf(int stepBase)
{
    return SettingRange("VResetStepBase").Holds(stepBase) ? stepBase : 0;
}

// Floor division for a positive divisor.
int FloorDiv(int a, int b)
{
    // For example, FloorDiv(-7, 5) is -((7 + 4) / 5) = -2, where plain int division would give -1.
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

}  // namespace

IntRange VResetRange(int stepBase)
{
    const VoltageRange range = VoltageRangeOf(EntryOf(stepBase));
    return {range.minimum, range.maximum};
}

int VResetStep(int stepBase)
{
    return VoltageRangeOf(EntryOf(stepBase)).step;
}

int LimitVReset(int value, int stepBase)
{
    return VResetRange(stepBase).Limit(value);
}

int StepVReset(int value, int stepBase, int steps)
{
    const int step = VResetStep(stepBase);
    const IntRange range = VResetRange(stepBase);
    // Up: the next multiple strictly above; with step 2, 201 gives 202 and 202 gives 204.
    for (; steps > 0; --steps) value = range.Limit((FloorDiv(value, step) + 1) * step);
    // -FloorDiv(-value, step) is the ceiling of value/step, so this gives the largest multiple
    // strictly below; with step 5, both 7 and 10 give 5.
    for (; steps < 0; ++steps) value = range.Limit(-FloorDiv(-value, step) * step - step);
    return value;
}

bool CutOffControlsEnabled(int descramble)
{
    return descramble == kRcDescramble;
}

DetectorSettings DetectorSettingsOf(const LibrarySettings& s)
{
    DetectorSettings d;
    d.pid = s.pid;
    d.descramble = SettingRange("Descramble").Limit(s.descramble);
    d.vResetStepBase = EntryOf(s.vResetStepBase);
    // Left unlimited here; the dialog reports it and Show limits it.
    d.vReset = s.vReset;
    d.bright61 = s.bright61 != 0;
    d.invert = s.invert != 0;
    d.debugAcqDump = s.debugAcqDump != 0;
    d.rcCutOff = s.rcCutOff;
    d.rcCutOffR = s.rcCutOffR;
    return d;
}

void ApplyDetectorSettings(const DetectorSettings& d, LibrarySettings& s)
{
    s.pid = platform::Truncated(d.pid, kPidCapacity);
    s.descramble = SettingRange("Descramble").Limit(d.descramble);
    s.vResetStepBase = EntryOf(d.vResetStepBase);
    // Limited with the entry already resolved by EntryOf, so the range matches the step/base
    // stored beside it.
    s.vReset = LimitVReset(d.vReset, s.vResetStepBase);
    s.bright61 = d.bright61 ? 1 : 0;
    s.invert = d.invert ? 1 : 0;
    s.debugAcqDump = d.debugAcqDump ? 1 : 0;
    s.rcCutOff = SettingRange("RCCutOff").Limit(d.rcCutOff);
    s.rcCutOffR = SettingRange("RCCutOff").Limit(d.rcCutOffR);
}

}  // namespace kordex::service_ui
