// DetectorSettingsDialog: "Detector settings" -- the product ID, descramble
// mode, V-Reset step/base and value, "Bright 61", "Invert acquired pixels",
// "Debug dump acquired transport-stream" and the RC model's two corner
// cut-offs, taken over into the library's settings on OK (rules in
// detector_settings_rules.h). The cut-off controls are enabled only for the
// descramble mode "RC"; ticking "Bright 61" asks first, and Cancel unticks
// it.
#pragma once

#include <QList>

#include "service_ui/aux_dialog.h"
#include "service_ui/detector_settings_rules.h"

class QWidget;

namespace kordex::service_ui {

class VResetSpin;

class DetectorSettingsDialog final : public SettingsDialog {
public:
    DetectorSettingsDialog(Library& library, QWidget* parent);

    // The values the controls hold now.
    DetectorSettings Values() const;

protected:
    void ApplyDefaults() override;
    void TakeOver() override;

private:
    void Show(const DetectorSettings& values);
    void DescrambleChanged();
    void Bright61Toggled(bool on);

    QComboBox* pid_ = nullptr;
    QComboBox* descramble_ = nullptr;
    QComboBox* stepBase_ = nullptr;
    VResetSpin* vReset_ = nullptr;
    QCheckBox* bright61_ = nullptr;
    QCheckBox* invert_ = nullptr;
    QCheckBox* debugAcqDump_ = nullptr;
    QSpinBox* rcCutOff_ = nullptr;
    QSpinBox* rcCutOffR_ = nullptr;
    QList<QWidget*> cutOffControls_;
    bool showing_ = false;
};

}  // namespace kordex::service_ui
