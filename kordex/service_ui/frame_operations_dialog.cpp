// The frame operations dialog: controls over the frame operations.
#include "service_ui/frame_operations_dialog.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "frame/library.h"
#include "service_ui/wait_cursor.h"

namespace kordex::service_ui {
namespace {

// The formula shown with its tab and line breaks as a text control shows
// them.
QString ShownFormula(FrameOperation op)
{
    // The table's formulas break lines with CR LF; replacing them with LF leaves one line break
    // per formula line in the text control.
    return QString::fromLatin1(FrameOperationFormula(op)).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

}  // namespace

// Builds the three path rows, the operation group and the Generate row, then fills them from [temp
// parameters]. The caption compares width x height with the library's full frame size.
FrameOperationsDialog::FrameOperationsDialog(Library& library, QWidget* parent, int width, int height)
    : AuxiliaryDialog(library, parent,
                      QString::fromStdString(FrameOperationsCaption(width, height, library.settings.geometry))),
      temp_(library.profile.Path(), TempDefaultsOf(library), &library.log), width_(width), height_(height)
{
    auto* layout = new QVBoxLayout(this);
    frame1_ = AddPathRow(layout, QStringLiteral("Input frame #1"), QStringLiteral("frame1"),
                         QStringLiteral("Select input frame #1"), false);
    // browse2_ receives this row's browse button so that OperationChanged can enable it together
    // with frame2_.
    frame2_ = AddPathRow(layout, QStringLiteral("Input frame #2"), QStringLiteral("frame2"),
                         QStringLiteral("Select input frame #2"), false, &browse2_);
    result_ = AddPathRow(layout, QStringLiteral("Result frame"), QStringLiteral("result"),
                         QStringLiteral("Select result frame"), true);

    auto* operations = new QGroupBox(QStringLiteral("Operation"), this);
    auto* operationsLayout = new QHBoxLayout(operations);
    auto* radioColumn = new QVBoxLayout;
    for (int code = 0; code < kFrameOperationCount; ++code) {
        radios_[code] = new QRadioButton(QString::fromLatin1(FrameOperationLabel(FrameOperationOfCode(code))), operations);
        radioColumn->addWidget(radios_[code]);
        // toggled fires both for the button turned off and for the one turned on; reacting only to
        // the latter runs OperationChanged once per change.
        connect(radios_[code], &QRadioButton::toggled, this, [this](bool on) {
            if (on) OperationChanged();
        });
    }
    auto* constRow = new QHBoxLayout;
    constRow->addWidget(new QLabel(QStringLiteral("Const"), operations));
    constant_ = new QSpinBox(operations);
    constant_->setObjectName(QStringLiteral("constant"));
    // This is the same range that the MergeConstant key is limited to when read, so a stored
    // constant always fits the spin.
    constant_->setRange(kConstantRange.minimum, kConstantRange.maximum);
    constRow->addWidget(constant_, 1);
    radioColumn->addLayout(constRow);
    operationsLayout->addLayout(radioColumn);
    formula_ = new QPlainTextEdit(operations);
    formula_->setObjectName(QStringLiteral("formula"));
    formula_->setReadOnly(true);
    // One tab is as wide as "if F1<>0 ", so the "then" and "else" parts of the formulas line up
    // after their tabs.
    formula_->setTabStopDistance(QFontMetrics(formula_->font()).horizontalAdvance(QStringLiteral("if F1<>0 ")));
    formula_->setMinimumWidth(300);
    operationsLayout->addWidget(formula_, 1);
    layout->addWidget(operations);

    AddGenerateRow(layout, [this] { Generate(); });

    // Filling comes after every control exists, because setChecked below can run OperationChanged,
    // which touches frame2_, browse2_, constant_ and formula_.
    frame1_->setText(QString::fromStdString(temp_.Text(TempKey::MergeFrame1)));
    frame2_->setText(QString::fromStdString(temp_.Text(TempKey::MergeFrame2)));
    result_->setText(QString::fromStdString(temp_.Text(TempKey::MergeResult)));
    constant_->setValue(temp_.Number(TempKey::MergeConstant));
    // Number limits the stored code to its range and FrameOperationOfCode maps it, so the index is
    // always from 0 to 3.
    radios_[static_cast<int>(FrameOperationOfCode(temp_.Number(TempKey::MergeOpCode)))]->setChecked(true);
    // Makes the enabled states and the formula match the checked operation, whether or not a
    // toggled signal already did.
    OperationChanged();
}

FrameOperation FrameOperationsDialog::Operation() const
{
    // Returns MergeOr when no radio is checked.
    for (int code = 0; code < kFrameOperationCount; ++code)
        if (radios_[code]->isChecked()) return FrameOperationOfCode(code);
    return FrameOperation::MergeOr;
}

void FrameOperationsDialog::OperationChanged()
{
    const FrameOperation op = Operation();
    const bool second = UsesSecondFrame(op);
    // Frame #2 and its browse button are usable for the three two-frame operations; the constant
    // is usable only for Add Const.
    frame2_->setEnabled(second);
    browse2_->setEnabled(second);
    constant_->setEnabled(!second);
    formula_->setPlainText(ShownFormula(op));
}

bool FrameOperationsDialog::Generate()
{
    // The typed texts go in as they stand; RunFrameOperation applies FramePathOf to each.
    FrameOperationRequest request;
    request.frame1 = frame1_->text().toStdString();
    request.frame2 = frame2_->text().toStdString();
    request.result = result_->text().toStdString();
    request.op = Operation();
    request.constant = constant_->value();
    request.width = width_;
    request.height = height_;
    // The wait cursor stays until the return, covering the reads, the combination and the write.
    const WaitCursor wait;
    return RunFrameOperation(Lib().log, request);
}

void FrameOperationsDialog::Store()
{
    temp_.WriteText(TempKey::MergeFrame1, frame1_->text().toStdString());
    temp_.WriteText(TempKey::MergeFrame2, frame2_->text().toStdString());
    temp_.WriteText(TempKey::MergeResult, result_->text().toStdString());
    temp_.WriteNumber(TempKey::MergeConstant, constant_->value());
    // The enum's value is the op code, so the stored number reads back through
    // FrameOperationOfCode to the same operation.
    temp_.WriteNumber(TempKey::MergeOpCode, static_cast<int>(Operation()));
}

void FrameOperationsDialog::done(int result)
{
    // accept and reject both end in done, so the entries are stored however the dialog closes
    // through them.
    Store();
    AuxiliaryDialog::done(result);
}

}  // namespace kordex::service_ui
