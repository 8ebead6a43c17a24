// The shared frame of the service sheet's small dialogs.
#include "service_ui/aux_dialog.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>

#include <utility>

#include "frame/library.h"
#include "platform/message_box.h"

namespace kordex::service_ui {
namespace {

// A function-local static QPointer. It becomes null when the dialog it points to is destroyed, so
// OpenAuxiliaryDialog cannot return a deleted dialog.
QPointer<QDialog>& OpenDialog()
{
    static QPointer<QDialog> open;
    return open;
}

constexpr int kPathEditWidth = 320;

}  // namespace

QDialog* OpenAuxiliaryDialog()
{
    return OpenDialog().data();
}

AuxiliaryDialog::AuxiliaryDialog(Library& library, QWidget* parent, const QString& caption)
    : QDialog(parent), library_(library)
{
    setWindowTitle(caption);
}

AuxiliaryDialog::~AuxiliaryDialog() = default;

// The previous open dialog is restored after exec, so nested runs unwind correctly. If A runs and
// opens B, B is the open dialog while it runs, and A is again when B closes.
int AuxiliaryDialog::Run()
{
    const QPointer<QDialog> previous = OpenDialog();
    OpenDialog() = this;
    const int result = exec();
    OpenDialog() = previous;
    return result;
}

// The box shows OK and Cancel with OK as the default. Any answer other than OK, including closing
// the box, gives false.
bool AuxiliaryDialog::Ask(const QString& text, bool exclamation)
{
    platform::MessageBoxRequest request;
    request.title = library_.title;
    request.text = text.toStdString();
    request.icon = exclamation ? platform::BoxIcon::Warning : platform::BoxIcon::Question;
    request.buttons = platform::BoxButtons::OkCancel;
    request.defaultAnswer = platform::BoxAnswer::Ok;
    request.parent = this;
    return platform::ShowMessageBox(request) == platform::BoxAnswer::Ok;
}

void AuxiliaryDialog::Tell(const QString& text, bool error)
{
    platform::MessageBoxRequest request;
    request.title = library_.title;
    request.text = text.toStdString();
    request.icon = error ? platform::BoxIcon::Error : platform::BoxIcon::Information;
    request.parent = this;
    platform::ShowMessageBox(request);
}

// The edit and the button belong to this dialog, so the lambda's raw edit pointer lives as long as
// the connection. The file dialog starts at the edit's current text. A cancelled dialog returns an
// empty string, which leaves the edit unchanged. DontConfirmOverwrite stops the save dialog from
// asking about an existing file.
QLineEdit* AuxiliaryDialog::AddPathRow(QBoxLayout* layout, const QString& label, const QString& objectName,
                                       const QString& browseTitle, bool forSave, QPushButton** browse)
{
    layout->addWidget(new QLabel(label, this));
    auto* row = new QHBoxLayout;
    auto* edit = new QLineEdit(this);
    edit->setObjectName(objectName);
    edit->setMinimumWidth(kPathEditWidth);
    auto* button = new QPushButton(QStringLiteral("Browse"), this);
    row->addWidget(edit, 1);
    row->addWidget(button);
    layout->addLayout(row);
    connect(button, &QPushButton::clicked, this, [this, edit, browseTitle, forSave] {
        const QString chosen =
            forSave ? QFileDialog::getSaveFileName(this, browseTitle, edit->text(), QStringLiteral("*.raw"), nullptr,
                                                   QFileDialog::DontConfirmOverwrite)
                    : QFileDialog::getOpenFileName(this, browseTitle, edit->text(), QStringLiteral("*.raw"));
        if (!chosen.isEmpty()) edit->setText(chosen);
    });
    // browse is optional; callers that do not need the button pass nothing.
    if (browse != nullptr) *browse = button;
    return edit;
}

void AuxiliaryDialog::AddGenerateRow(QBoxLayout* layout, std::function<void()> generate)
{
    auto* row = new QHBoxLayout;
    auto* run = new QPushButton(QStringLiteral("Generate"), this);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    // The stretch pushes Generate and Close to the right edge. Close rejects the dialog, which
    // still goes through done.
    row->addStretch(1);
    row->addWidget(run);
    row->addWidget(close);
    layout->addLayout(row);
    connect(run, &QPushButton::clicked, this, std::move(generate));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

SettingsDialog::SettingsDialog(Library& library, QWidget* parent, const QString& caption)
    : AuxiliaryDialog(library, parent, caption)
{
}

void SettingsDialog::AddButtonRow(QBoxLayout* layout)
{
    auto* row = new QHBoxLayout;
    defaults_ = new QPushButton(QStringLiteral("Defaults"), this);
    // Defaults and Cancel are not auto-default, so Enter presses OK.
    defaults_->setAutoDefault(false);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setAutoDefault(false);
    row->addWidget(defaults_);
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(cancel);
    layout->addLayout(row);
    // Defaults is disabled after ApplyDefaults, not before. Setting the controls fires the watched
    // signals, and Changed would otherwise leave the button enabled.
    connect(defaults_, &QPushButton::clicked, this, [this] {
        ApplyDefaults();
        defaults_->setEnabled(false);
    });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// TakeOver writes the values before QDialog::accept ends exec, so Run's caller already sees them
// when it gets Accepted.
void SettingsDialog::accept()
{
    TakeOver();
    QDialog::accept();
}

void SettingsDialog::Watch(QSpinBox* spin)
{
    connect(spin, &QSpinBox::valueChanged, this, [this] { Changed(); });
}

void SettingsDialog::Watch(QCheckBox* check)
{
    connect(check, &QCheckBox::toggled, this, [this] { Changed(); });
}

// Both signals are watched, so an editable combo's typed text counts as a change as well as a new
// selection.
void SettingsDialog::Watch(QComboBox* combo)
{
    connect(combo, &QComboBox::currentIndexChanged, this, [this] { Changed(); });
    connect(combo, &QComboBox::editTextChanged, this, [this] { Changed(); });
}

// defaults_ stays null until AddButtonRow runs, so a change signalled before then is ignored.
void SettingsDialog::Changed()
{
    if (defaults_ != nullptr) defaults_->setEnabled(true);
}

}  // namespace kordex::service_ui
