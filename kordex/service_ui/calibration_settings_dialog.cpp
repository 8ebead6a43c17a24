// The calibration settings dialog.
#include "service_ui/calibration_settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include "frame/library.h"
#include "service_ui/control_ranges.h"
#include "service_ui/dialog_controls.h"

namespace kordex::service_ui {
CalibrationSettingsDialog::CalibrationSettingsDialog(Library& library, QWidget* parent)
    : SettingsDialog(library, parent, QStringLiteral("Calibration Settings"))
{
    const LibrarySettings& s = library.settings;
    Log* log = &library.log;
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Saturation/Replacement"), this);
    auto* row = new QHBoxLayout(group);
    // Each spin takes its range from SettingRange under the setting's key. The stored value goes
    // through Limited, with the same range and the log, before it becomes the spin's starting
    // value.
    saturation_ = MakeSpin(group, "saturation", SettingRange("Cal_SatValue"),
                           Limited(log, "Cal_SatValue", s.calSatValue, SettingRange("Cal_SatValue")));
    replacement_ = MakeSpin(group, "replacement", SettingRange("Cal_RepValue"),
                            Limited(log, "Cal_RepValue", s.calRepValue, SettingRange("Cal_RepValue")));
    row->addWidget(saturation_, 1);
    row->addWidget(new QLabel(QStringLiteral("=>"), group));
    row->addWidget(replacement_, 1);
    layout->addWidget(group);
    // Each box starts checked when its stored setting is nonzero.
    negPixCompensation_ =
        MakeCheck(this, QStringLiteral("Neg. Pix Compensation"), "negPixCompensation", s.calNegPixCompensation != 0);
    lagrange_ = MakeCheck(this, QStringLiteral("Lagrange Interpolation"), "lagrange", s.calLagrange != 0);
    layout->addWidget(negPixCompensation_);
    layout->addWidget(lagrange_);

    auto* offsetLabel = new QLabel(QStringLiteral("HW offset calibration"), this);
    offsetMode_ = new QComboBox(this);
    offsetMode_->setObjectName(QStringLiteral("offsetMode"));
    offsetMode_->addItems({QStringLiteral("OFF (always use dark.raw)"), QStringLiteral("ON (never use dark.raw)"),
                           QStringLiteral("Auto (by Init-mode)")});
    // An index outside the combo's three entries falls back to entry 0.
    offsetMode_->setCurrentIndex(library.calibrationOffsetMode >= 0 && library.calibrationOffsetMode < offsetMode_->count()
                                     ? library.calibrationOffsetMode
                                     : 0);
    // The label and combo are hidden but still added and watched, so TakeOver still writes their
    // value back on OK.
    offsetLabel->hide();
    offsetMode_->hide();
    layout->addWidget(offsetLabel);
    layout->addWidget(offsetMode_);
    // The button row is added after the controls are made and filled, as AddButtonRow requires.
    // Watch is connected only after the values are set, so filling the controls raises no change.
    AddButtonRow(layout);
    Watch(saturation_);
    Watch(replacement_);
    Watch(negPixCompensation_);
    Watch(lagrange_);
    Watch(offsetMode_);
}

// A default-constructed LibrarySettings supplies the values. The offset choice is not part of the
// settings, so it goes back to entry 0 directly.
void CalibrationSettingsDialog::ApplyDefaults()
{
    const LibrarySettings defaults;
    saturation_->setValue(defaults.calSatValue);
    replacement_->setValue(defaults.calRepValue);
    negPixCompensation_->setChecked(defaults.calNegPixCompensation != 0);
    lagrange_->setChecked(defaults.calLagrange != 0);
    offsetMode_->setCurrentIndex(0);
}

// Called only from accept. It writes into the library's settings at once, so Cancel never reaches
// this point and leaves the settings as they were.
void CalibrationSettingsDialog::TakeOver()
{
    LibrarySettings& s = Lib().settings;
    s.calSatValue = saturation_->value();
    s.calRepValue = replacement_->value();
    s.calNegPixCompensation = negPixCompensation_->isChecked() ? 1 : 0;
    s.calLagrange = lagrange_->isChecked() ? 1 : 0;
    Lib().calibrationOffsetMode = offsetMode_->currentIndex();
}

}  // namespace kordex::service_ui
