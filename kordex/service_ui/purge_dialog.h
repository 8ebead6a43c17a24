// PurgeDialog: "Purge frame<s> ?" -- deletes the files of a page's list
// from the calibration directory, all of them or the selected one (whose
// name may be edited). OK purges and closes; a failed deletion says "Can't
// delete file" with the path, and purging all reports "%d files were
// deleted". "PurgeAll" in [temp parameters] remembers the choice, written
// only when a file went.
#pragma once

#include <QStringList>

#include "service_ui/aux_dialog.h"
#include "service_ui/temp_parameters.h"

class QListWidget;
class QRadioButton;

namespace kordex::service_ui {

class PurgeDialog final : public AuxiliaryDialog {
public:
    // names: the list of the opening page (file names in the calibration
    // directory); selected: its selected entry, or -1.
    PurgeDialog(Library& library, QWidget* parent, const QStringList& names, int selected);

    // True when at least one file was deleted, so the opener refills its
    // list.
    bool Deleted() const { return deleted_ > 0; }
    void accept() override;

private:
    TempParameters temp_;
    QStringList names_;
    QRadioButton* selectedFile_ = nullptr;
    QRadioButton* allFiles_ = nullptr;
    QLineEdit* name_ = nullptr;
    QListWidget* list_ = nullptr;
    int deleted_ = 0;
};

}  // namespace kordex::service_ui
