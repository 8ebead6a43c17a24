// The acquired-frames logging settings dialog.
#include "service_ui/logging_settings_dialog.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include "frame/library.h"
#include "service_ui/control_ranges.h"
#include "service_ui/logging_settings_rules.h"
#include "service_ui/dialog_controls.h"

namespace kordex::service_ui {

// Shows the library's three logging settings, each brought into its setting range, above the
// derived logged-frame dimension.
LoggingSettingsDialog::LoggingSettingsDialog(Library& library, QWidget* parent)
    : SettingsDialog(library, parent, QStringLiteral("Acquired Frames' Logging Settings"))
{
    const LibrarySettings& s = library.settings;
    Log* log = &library.log;
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // Limited brings a setting that lies outside SettingRange into that range, with a log line. It
    // is the same range the spin gets, so the spin never clamps a value silently.
    downScale_ = MakeSpin(this, "downScale", SettingRange("LogAcqFramesDownScale"),
                          Limited(log, "LogAcqFramesDownScale", s.logAcqFramesDownScale, SettingRange("LogAcqFramesDownScale")));
    numBright_ = MakeSpin(this, "numBright", SettingRange("LogAcqFramesNumBright"),
                          Limited(log, "LogAcqFramesNumBright", s.logAcqFramesNumBright, SettingRange("LogAcqFramesNumBright")));
    numDark_ = MakeSpin(this, "numDark", SettingRange("LogAcqFramesNumDark"),
                        Limited(log, "LogAcqFramesNumDark", s.logAcqFramesNumDark, SettingRange("LogAcqFramesNumDark")));
    dimension_ = new QLineEdit(this);
    dimension_->setObjectName(QStringLiteral("dimension"));
    dimension_->setReadOnly(true);
    form->addRow(QStringLiteral("Dimension's DownScale"), downScale_);
    form->addRow(QStringLiteral("Keep N recent Bright Frames"), numBright_);
    form->addRow(QStringLiteral("Keep N recent Dark Frames"), numDark_);
    form->addRow(QStringLiteral("Logged Frames' Dimension"), dimension_);
    layout->addLayout(form);
    AddButtonRow(layout);
    // Called once before the connection so that the field has a value from the start; afterwards
    // each change of downScale_ refreshes it.
    ShowDimension();
    connect(downScale_, &QSpinBox::valueChanged, this, [this] { ShowDimension(); });
    for (QSpinBox* spin : {downScale_, numBright_, numDark_}) Watch(spin);
}

void LoggingSettingsDialog::ShowDimension()
{
    const FrameGeometry& g = Lib().settings.geometry;
    // The full frame size is divided, not the cut size. For example, 2048x1536 with a downscale of
    // 4 shows 512x384.
    dimension_->setText(QString::fromStdString(LoggedFrameDimension(g.frameWidth, g.frameHeight, downScale_->value())));
}

void LoggingSettingsDialog::ApplyDefaults()
{
    // A default-constructed LibrarySettings supplies the defaults, so they follow the settings
    // type. setValue on downScale_ also refreshes the dimension.
    const LibrarySettings defaults;
    downScale_->setValue(defaults.logAcqFramesDownScale);
    numBright_->setValue(defaults.logAcqFramesNumBright);
    numDark_->setValue(defaults.logAcqFramesNumDark);
}

void LoggingSettingsDialog::TakeOver()
{
    // The spin values are written straight into the library's settings; the spins already kept
    // them inside their ranges.
    LibrarySettings& s = Lib().settings;
    s.logAcqFramesDownScale = downScale_->value();
    s.logAcqFramesNumBright = numBright_->value();
    s.logAcqFramesNumDark = numDark_->value();
}

}  // namespace kordex::service_ui
