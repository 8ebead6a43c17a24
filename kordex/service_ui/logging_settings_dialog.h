// LoggingSettingsDialog: "Acquired Frames' Logging Settings" -- the
// down-scale and the numbers of bright and dark frames kept of the logged
// acquired frames (LogAcqFramesDownScale, LogAcqFramesNumBright,
// LogAcqFramesNumDark), taken over into the library's settings on OK.
// "Defaults" sets 1, 0 and 0.
#pragma once

#include "service_ui/aux_dialog.h"

namespace kordex::service_ui {

class LoggingSettingsDialog final : public SettingsDialog {
public:
    LoggingSettingsDialog(Library& library, QWidget* parent);

protected:
    void ApplyDefaults() override;
    void TakeOver() override;

private:
    void ShowDimension();

    QSpinBox* downScale_ = nullptr;
    QSpinBox* numBright_ = nullptr;
    QSpinBox* numDark_ = nullptr;
    QLineEdit* dimension_ = nullptr;
};

}  // namespace kordex::service_ui
