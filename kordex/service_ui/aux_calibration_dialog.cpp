// The auxiliary calibration dialog: controls over the auxiliary offset
// calibration.
#include "service_ui/aux_calibration_dialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "frame/library.h"
#include "service_ui/wait_cursor.h"

namespace kordex::service_ui {

// choice_ is built from temp_ and calibrationDir_, so the member order in the header (temp_,
// calibrationDir_, choice_) must stay as it is.
AuxCalibrationDialog::AuxCalibrationDialog(Library& library, QWidget* parent)
    : AuxiliaryDialog(library, parent, QStringLiteral("Auxiliary Calibration")),
      temp_(library.profile.Path(), TempDefaultsOf(library), &library.log),
      calibrationDir_(library.CalibrationDir()),
      choice_(temp_.Text(TempKey::CalAuxResult), temp_.Number(TempKey::CalAuxAutoName) != 0, calibrationDir_)
{
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Offset Calibration"), this);
    auto* groupLayout = new QVBoxLayout(group);
    dark_ = AddPathRow(groupLayout, QStringLiteral("Dark frame"), QStringLiteral("dark"),
                       QStringLiteral("Select dark frame"), false);
    bright_ = AddPathRow(groupLayout, QStringLiteral("Bright frame"), QStringLiteral("bright"),
                         QStringLiteral("Select bright frame"), false);
    // Only the result row uses a save dialog. Its Browse button is handed back so that it can be
    // disabled while the automatic name is on.
    result_ = AddPathRow(groupLayout, QStringLiteral("Result frame"), QStringLiteral("result"),
                         QStringLiteral("Select result frame"), true, &browseResult_);
    automatic_ = new QCheckBox(QStringLiteral("Automatic Result Name"), group);
    automatic_->setObjectName(QStringLiteral("automaticName"));
    groupLayout->addWidget(automatic_);
    groupLayout->addWidget(new QLabel(QStringLiteral("Last saved"), group));
    lastSaved_ = new QLineEdit(group);
    lastSaved_->setObjectName(QStringLiteral("lastSaved"));
    lastSaved_->setReadOnly(true);
    groupLayout->addWidget(lastSaved_);
    layout->addWidget(group);

    // The button discards Generate's returned path; the dialog's own copy goes to lastSaved_.
    AddGenerateRow(layout, [this] { Generate(); });

    dark_->setText(QString::fromStdString(temp_.Text(TempKey::CalAuxDark)));
    bright_->setText(QString::fromStdString(temp_.Text(TempKey::CalAuxBright)));
    // The box is set before the toggled signal is connected below. If it were set after, the first
    // setChecked would run AutomaticChanged and overwrite the remembered typed path with the
    // edit's empty text.
    automatic_->setChecked(choice_.Automatic());
    result_->setText(QString::fromStdString(choice_.Shown()));
    result_->setReadOnly(choice_.Automatic());
    browseResult_->setEnabled(!choice_.Automatic());
    connect(automatic_, &QCheckBox::toggled, this, [this](bool on) { AutomaticChanged(on); });
}

void AuxCalibrationDialog::AutomaticChanged(bool on)
{
    // The edit's current text is given to choice_ before Shown overwrites the edit, so a path
    // typed by hand is not lost.
    choice_.SetAutomatic(on, result_->text().toStdString());
    result_->setText(QString::fromStdString(choice_.Shown()));
    result_->setReadOnly(on);
    browseResult_->setEnabled(!on);
}

std::string AuxCalibrationDialog::Generate()
{
    AuxCalibrationRequest request;
    request.dark = dark_->text().toStdString();
    request.bright = bright_->text().toStdString();
    request.result = result_->text().toStdString();
    request.automaticName = choice_.Automatic();
    request.calibrationDir = calibrationDir_;
    // The frame size is the full frame geometry, not the cut size used by processing.
    request.width = Lib().settings.geometry.frameWidth;
    request.height = Lib().settings.geometry.frameHeight;
    std::string written;
    {
        const WaitCursor wait;
        written = RunAuxCalibration(Lib().log, request);
    }
    // After a failure, "Last saved" keeps the path from the previous successful run.
    if (!written.empty()) lastSaved_->setText(QString::fromStdString(written));
    return written;
}

// Runs for Close, accept and reject alike, so the paths are saved however the dialog ends. The
// result path goes through Stored, so the automatic pattern is never saved in place of the typed
// path.
void AuxCalibrationDialog::done(int result)
{
    temp_.WriteText(TempKey::CalAuxDark, dark_->text().toStdString());
    temp_.WriteText(TempKey::CalAuxBright, bright_->text().toStdString());
    temp_.WriteText(TempKey::CalAuxResult, choice_.Stored(result_->text().toStdString()));
    temp_.WriteNumber(TempKey::CalAuxAutoName, choice_.Automatic() ? 1 : 0);
    AuxiliaryDialog::done(result);
}

}  // namespace kordex::service_ui
