// CalibrationSettingsDialog: "Calibration Settings" -- the saturation and
// replacement values (Cal_SatValue => Cal_RepValue), "Neg. Pix
// Compensation" (Cal_NegPixCompensation) and "Lagrange Interpolation"
// (Cal_Lagrange), taken over into the library's settings on OK. The "HW
// offset calibration" choice is hidden; its value lives in the library
// object only (calibrationOffsetMode, 0 at start) and is kept on OK too.
// "Defaults" sets 65535, 65535, both boxes off and the first choice.
#pragma once

#include "service_ui/aux_dialog.h"

namespace kordex::service_ui {

class CalibrationSettingsDialog final : public SettingsDialog {
public:
    CalibrationSettingsDialog(Library& library, QWidget* parent);

protected:
    void ApplyDefaults() override;
    void TakeOver() override;

private:
    QSpinBox* saturation_ = nullptr;
    QSpinBox* replacement_ = nullptr;
    QCheckBox* negPixCompensation_ = nullptr;
    QCheckBox* lagrange_ = nullptr;
    QComboBox* offsetMode_ = nullptr;
};

}  // namespace kordex::service_ui
