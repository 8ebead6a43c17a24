// Controls of the service dialogs, each named (objectName) for tests and
// style sheets: a spin box with its range from control_ranges.h, a check
// box, and the V-Reset spin that steps to the multiples of its step/base
// entry's step.
#pragma once

#include <QCheckBox>
#include <QSpinBox>

#include "service_ui/control_ranges.h"

namespace kordex::service_ui {

// A spin over range, showing value.
QSpinBox* MakeSpin(QWidget* parent, const char* objectName, IntRange range, int value);

// A check box with text, ticked when on.
QCheckBox* MakeCheck(QWidget* parent, const QString& text, const char* objectName, bool on);

class VResetSpin final : public QSpinBox {
public:
    explicit VResetSpin(QWidget* parent) : QSpinBox(parent) {}
    // The step/base entry: the range follows it, and a value outside the
    // new range moves to its nearer end.
    void SetStepBase(int stepBase);
    void stepBy(int steps) override;

private:
    int stepBase_ = 0;
};

}  // namespace kordex::service_ui
