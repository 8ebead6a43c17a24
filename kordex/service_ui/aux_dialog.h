// AuxiliaryDialog: what the service sheet's small modal dialogs share.
//
// While one runs (Run), it is the sheet's "open auxiliary dialog": when a
// viewer window opened from it closes, the sheet gives the focus back to
// OpenAuxiliaryDialog(). SettingsDialog adds the settings dialogs' row of
// "Defaults", OK and Cancel: OK takes the values over (TakeOver), Cancel
// leaves the settings as they were, and "Defaults" is disabled once used
// until any control changes again.
//
// Thread: the interface thread. The dialogs edit the library object they
// are given, which must outlive them.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QAbstractButton;
class QBoxLayout;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace kordex {
class Library;
}

namespace kordex::service_ui {

class AuxiliaryDialog : public QDialog {
public:
    AuxiliaryDialog(Library& library, QWidget* parent, const QString& caption);
    ~AuxiliaryDialog() override;

    // Runs the dialog modally while it is the open auxiliary dialog;
    // QDialog::Accepted or QDialog::Rejected.
    int Run();

protected:
    // The library object given (which the process-wide kordex::Lib() is in
    // the shared library).
    Library& Lib() { return library_; }
    // Asks a question box titled with the library's title; true for OK/Yes.
    bool Ask(const QString& text, bool exclamation);
    // Shows an information or error box titled with the library's title.
    void Tell(const QString& text, bool error);
    // A line of an edit for a raw-file path and its "Browse" button, which
    // opens a file dialog titled browseTitle (a save dialog with forSave).
    QLineEdit* AddPathRow(QBoxLayout* layout, const QString& label, const QString& objectName,
                          const QString& browseTitle, bool forSave, QPushButton** browse = nullptr);
    // The frame tools' row of "Generate" (calls generate) and "Close".
    void AddGenerateRow(QBoxLayout* layout, std::function<void()> generate);

private:
    Library& library_;
};

// The open auxiliary dialog, or null.
QDialog* OpenAuxiliaryDialog();

class SettingsDialog : public AuxiliaryDialog {
public:
    SettingsDialog(Library& library, QWidget* parent, const QString& caption);

    QPushButton* DefaultsButton() const { return defaults_; }
    void accept() override;

protected:
    // Adds "Defaults", OK and Cancel at the bottom of layout; call after
    // the controls are made and filled.
    void AddButtonRow(QBoxLayout* layout);
    // Any change of these enables "Defaults" again.
    void Watch(QSpinBox* spin);
    void Watch(QCheckBox* check);
    void Watch(QComboBox* combo);
    // Sets the controls to the defaults.
    virtual void ApplyDefaults() = 0;
    // OK: the controls' values into the settings.
    virtual void TakeOver() = 0;

private:
    void Changed();
    QPushButton* defaults_ = nullptr;
};

}  // namespace kordex::service_ui
