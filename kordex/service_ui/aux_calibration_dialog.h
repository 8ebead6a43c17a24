// AuxCalibrationDialog: "Auxiliary Calibration" -- the offset calibration
// of a bright frame by a dark one, both of the full frame size (see
// aux_calibration.h). "Generate" writes the result to the typed path or,
// with "Automatic Result Name", as the next bright calibration frame of its
// level; "Last saved" then shows the path written. The paths and the check
// box come from [temp parameters] when it opens and go back when it closes.
#pragma once

#include <string>

#include "service_ui/aux_calibration.h"
#include "service_ui/aux_dialog.h"
#include "service_ui/temp_parameters.h"

namespace kordex::service_ui {

class AuxCalibrationDialog final : public AuxiliaryDialog {
public:
    AuxCalibrationDialog(Library& library, QWidget* parent);

    // "Generate": the path written, or "" after a reported failure.
    std::string Generate();
    void done(int result) override;

private:
    void AutomaticChanged(bool on);

    TempParameters temp_;
    std::string calibrationDir_;
    ResultPathChoice choice_;
    QLineEdit* dark_ = nullptr;
    QLineEdit* bright_ = nullptr;
    QLineEdit* result_ = nullptr;
    QPushButton* browseResult_ = nullptr;
    QCheckBox* automatic_ = nullptr;
    QLineEdit* lastSaved_ = nullptr;
};

}  // namespace kordex::service_ui
