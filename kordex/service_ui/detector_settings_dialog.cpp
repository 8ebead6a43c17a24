// The detector settings dialog.
#include "service_ui/detector_settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "frame/library.h"
#include "service_ui/dialog_controls.h"

namespace kordex::service_ui {
namespace {

// Builds a combo whose entries follow the array's order, so an entry's index is its position
// there; the dialog stores and reads these indexes as the setting values.
template <std::size_t N>
QComboBox* MakeCombo(QWidget* parent, const char* objectName, const std::array<const char*, N>& choices)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(objectName));
    for (const char* choice : choices) combo->addItem(QString::fromLatin1(choice));
    return combo;
}

}  // namespace

DetectorSettingsDialog::DetectorSettingsDialog(Library& library, QWidget* parent)
    : SettingsDialog(library, parent, QStringLiteral("Detector settings"))
{
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    pid_ = MakeCombo(this, "pid", kProductIdChoices);
    // The product ID can be typed as well as chosen; its length is capped at kPidCapacity, the
    // same length ApplyDetectorSettings cuts the stored PID to.
    pid_->setEditable(true);
    pid_->lineEdit()->setMaxLength(static_cast<int>(kPidCapacity));
    descramble_ = MakeCombo(this, "descramble", kDescrambleChoices);
    stepBase_ = MakeCombo(this, "vResetStepBase", kVResetStepBaseChoices);
    // The spin's range is not set here; SetStepBase sets it in Show for the entry being shown.
    vReset_ = new VResetSpin(this);
    vReset_->setObjectName(QStringLiteral("vReset"));
    int row = 0;
    grid->addWidget(new QLabel(QStringLiteral("Product ID"), this), row, 0);
    grid->addWidget(pid_, row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("Descramble mode"), this), row, 0);
    grid->addWidget(descramble_, row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("V-Reset step/base"), this), row, 0);
    grid->addWidget(stepBase_, row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("V-Reset <0.01V>"), this), row, 0);
    grid->addWidget(vReset_, row++, 1);
    layout->addLayout(grid);

    bright61_ = MakeCheck(this, QStringLiteral("Bright 61"), "bright61", false);
    invert_ = MakeCheck(this, QStringLiteral("Invert acquired pixels"), "invert", false);
    debugAcqDump_ = MakeCheck(this, QStringLiteral("Debug dump acquired transport-stream"), "debugAcqDump", false);
    layout->addWidget(bright61_);
    layout->addWidget(invert_);
    layout->addWidget(debugAcqDump_);

    auto* cutOffRow = new QHBoxLayout;
    auto* cutOffLabel = new QLabel(QStringLiteral("CutOff pix 45 deg"), this);
    auto* cutOffRLabel = new QLabel(QStringLiteral("R"), this);
    rcCutOff_ = MakeSpin(this, "rcCutOff", SettingRange("RCCutOff"), 0);
    // The R spin shares the RCCutOff range, the same limit that loading and ApplyDetectorSettings
    // apply to RCCutOffR.
    rcCutOffR_ = MakeSpin(this, "rcCutOffR", SettingRange("RCCutOff"), 0);
    cutOffRow->addWidget(cutOffLabel);
    cutOffRow->addWidget(rcCutOff_, 1);
    cutOffRow->addWidget(cutOffRLabel);
    cutOffRow->addWidget(rcCutOffR_, 1);
    layout->addLayout(cutOffRow);
    // The labels are kept with the spins so DescrambleChanged enables or disables the whole row.
    cutOffControls_ = {cutOffLabel, rcCutOff_, cutOffRLabel, rcCutOffR_};
    AddButtonRow(layout);

    // The stored values, limited to what the controls can hold, each
    // limited value with its "WRN: " line (DetectorSettingsOf has limited
    // the choices already; here they are only reported).
    const LibrarySettings& s = library.settings;
    Log* log = &library.log;
    DetectorSettings values = DetectorSettingsOf(s);
    Limited(log, "Descramble", s.descramble, SettingRange("Descramble"));
    Limited(log, "VResetStepBase", s.vResetStepBase, SettingRange("VResetStepBase"));
    // V-Reset is checked against the range of the entry the combo will show, not the raw stored
    // step/base; the result is dropped because Show limits the value itself.
    Limited(log, "VReset", s.vReset, VResetRange(values.vResetStepBase));
    // The cut-offs keep their limited values, so Show puts what was reported into the spins.
    values.rcCutOff = Limited(log, "RCCutOff", values.rcCutOff, SettingRange("RCCutOff"));
    values.rcCutOffR = Limited(log, "RCCutOffR", values.rcCutOffR, SettingRange("RCCutOff"));
    // Show runs before the connect calls below, so filling the controls here runs none of those
    // handlers and asks no Bright 61 question.
    Show(values);

    connect(descramble_, &QComboBox::currentIndexChanged, this, [this] { DescrambleChanged(); });
    // A new entry gives the spin that entry's range and moves a value outside it to the nearer
    // end.
    connect(stepBase_, &QComboBox::currentIndexChanged, this, [this](int entry) { vReset_->SetStepBase(entry); });
    connect(bright61_, &QCheckBox::toggled, this, [this](bool on) { Bright61Toggled(on); });
    Watch(pid_);
    Watch(descramble_);
    Watch(stepBase_);
    Watch(vReset_);
    Watch(bright61_);
    Watch(invert_);
    Watch(debugAcqDump_);
    Watch(rcCutOff_);
    Watch(rcCutOffR_);
}

void DetectorSettingsDialog::Show(const DetectorSettings& values)
{
    // Marks a load by code, so a Bright 61 tick set here is taken as stored and not asked about.
    showing_ = true;
    pid_->setEditText(QString::fromStdString(values.pid));
    descramble_->setCurrentIndex(values.descramble);
    stepBase_->setCurrentIndex(values.vResetStepBase);
    // Called directly because setCurrentIndex emits nothing when the index is unchanged, and in
    // the constructor the combo is not yet connected; setting the range before the value keeps the
    // old entry's range from clamping it.
    vReset_->SetStepBase(values.vResetStepBase);
    vReset_->setValue(LimitVReset(values.vReset, values.vResetStepBase));
    bright61_->setChecked(values.bright61);
    invert_->setChecked(values.invert);
    debugAcqDump_->setChecked(values.debugAcqDump);
    rcCutOff_->setValue(values.rcCutOff);
    rcCutOffR_->setValue(values.rcCutOffR);
    // Called directly for the same reasons, so the cut-off row matches the shown mode.
    DescrambleChanged();
    showing_ = false;
}

void DetectorSettingsDialog::DescrambleChanged()
{
    const bool enabled = CutOffControlsEnabled(descramble_->currentIndex());
    for (QWidget* w : cutOffControls_) w->setEnabled(enabled);
}

void DetectorSettingsDialog::Bright61Toggled(bool on)
{
    // Only ticking by the user asks; unticking, including the untick after Cancel, returns here.
    if (!on || showing_) return;
    if (!Ask(QString::fromLatin1(kBright61Question), true)) bright61_->setChecked(false);
}

DetectorSettings DetectorSettingsDialog::Values() const
{
    DetectorSettings d;
    // The edited text is read, so a typed ID is taken as well as a chosen one.
    d.pid = pid_->currentText().toStdString();
    d.descramble = descramble_->currentIndex();
    d.vResetStepBase = stepBase_->currentIndex();
    d.vReset = vReset_->value();
    d.bright61 = bright61_->isChecked();
    d.invert = invert_->isChecked();
    d.debugAcqDump = debugAcqDump_->isChecked();
    d.rcCutOff = rcCutOff_->value();
    d.rcCutOffR = rcCutOffR_->value();
    return d;
}

void DetectorSettingsDialog::ApplyDefaults()
{
    // Goes through Show, so the defaults are shown without the Bright 61 question; only the
    // controls change here.
    Show(DetectorSettingsOf(LibrarySettings{}));
}

void DetectorSettingsDialog::TakeOver()
{
    // Every value is limited again on the way into the settings, so nothing the controls hold can
    // leave a stored value outside its range.
    ApplyDetectorSettings(Values(), Lib().settings);
}

}  // namespace kordex::service_ui
