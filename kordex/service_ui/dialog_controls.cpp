/*
 * Builds the dialogs' spin and check boxes with their object name, range and start value. It also
 * gives VResetSpin the V-Reset rules: its range follows the step/base entry, and its steps land on
 * multiples of that entry's step.
 */
#include "service_ui/dialog_controls.h"

#include "service_ui/detector_settings_rules.h"

namespace kordex::service_ui {

QSpinBox* MakeSpin(QWidget* parent, const char* objectName, IntRange range, int value)
{
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(objectName));
    spin->setRange(range.minimum, range.maximum);
    spin->setValue(value);
    return spin;
}

QCheckBox* MakeCheck(QWidget* parent, const QString& text, const char* objectName, bool on)
{
    auto* check = new QCheckBox(text, parent);
    check->setObjectName(QString::fromLatin1(objectName));
    check->setChecked(on);
    return check;
}

void VResetSpin::SetStepBase(int stepBase)
{
    stepBase_ = stepBase;
    const IntRange range = VResetRange(stepBase);
    // The current value is moved to the nearer end of the new entry's range; with entry 1
    // (200..400), 500 becomes 400.
    const int limited = LimitVReset(value(), stepBase);
    setRange(range.minimum, range.maximum);
    setValue(limited);
}

void VResetSpin::stepBy(int steps)
{
    // With entry 0 (step 5), value 7 and one step up, FloorDiv gives 1, so the spin shows 10, not
    // 12.
    setValue(StepVReset(value(), stepBase_, steps));
}

}  // namespace kordex::service_ui
