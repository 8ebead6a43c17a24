// The purge dialog: the choice of files and the boxes over PurgeFiles.
#include "service_ui/purge_dialog.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <string>
#include <vector>

#include "frame/library.h"
#include "service_ui/purge_files.h"

namespace kordex::service_ui {

// Lists names, preselects the given entry and copies its name into the editable field. It then
// checks the radio that PurgeAll remembers, which defaults to 1, meaning all files.
PurgeDialog::PurgeDialog(Library& library, QWidget* parent, const QStringList& names, int selected)
    : AuxiliaryDialog(library, parent, QStringLiteral("Purge frame<s> ?")),
      temp_(library.profile.Path(), TempDefaultsOf(library), &library.log), names_(names)
{
    auto* layout = new QVBoxLayout(this);
    selectedFile_ = new QRadioButton(QStringLiteral("Selected file"), this);
    selectedFile_->setObjectName(QStringLiteral("selectedFile"));
    layout->addWidget(selectedFile_);
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("name"));
    layout->addWidget(name_);
    allFiles_ = new QRadioButton(QStringLiteral("All files in the list"), this);
    allFiles_->setObjectName(QStringLiteral("allFiles"));
    layout->addWidget(allFiles_);
    list_ = new QListWidget(this);
    list_->addItems(names_);
    layout->addWidget(list_, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // An index of -1 or one past the end leaves no row selected and the name field empty.
    if (selected >= 0 && selected < names_.size()) {
        list_->setCurrentRow(selected);
        name_->setText(names_[selected]);
    }
    // Connected after the initial selection; from here on each change of the current row replaces
    // the typed name.
    connect(list_, &QListWidget::currentTextChanged, name_, &QLineEdit::setText);
    (temp_.Number(TempKey::PurgeAll) != 0 ? allFiles_ : selectedFile_)->setChecked(true);
}

void PurgeDialog::accept()
{
    const bool all = allFiles_->isChecked();
    std::vector<std::string> names;
    // "All" takes the list as it was given at opening. "Selected" takes the edited name, and an
    // empty name fails inside PurgeFiles.
    if (all)
        for (const QString& n : names_) names.push_back(n.toStdString());
    else
        names.push_back(name_->text().toStdString());
    const PurgeOutcome outcome = PurgeFiles(Lib().CalibrationDir(), names);
    deleted_ = outcome.deleted;
    // A failure takes precedence: after a partial purge of all files, only the error box is shown.
    // Deleting a single file successfully shows no box.
    if (!outcome.failedPath.empty())
        Tell(QString::fromStdString(CantDeleteText(outcome.failedPath)), true);
    else if (all)
        Tell(QString::fromStdString(PurgedCountText(outcome.deleted)), false);
    // The choice is remembered only when a file was deleted, so a failure on the first name keeps
    // the earlier choice.
    if (deleted_ > 0) temp_.WriteNumber(TempKey::PurgeAll, all ? 1 : 0);
    // The dialog closes in every case, including after a failure.
    AuxiliaryDialog::accept();
}

}  // namespace kordex::service_ui
