// FrameOperationsDialog: "Auxiliary Operations with Frames" -- two raw
// frames of the size its opener gives combined into a third (see
// frame_operations.h), "Generate" to run, "Close" to leave. The paths, the
// operation and the constant come from [temp parameters] when it opens and
// go back there when it closes.
//
// The "About" page opens it with its auxiliary image dimensions, the
// "Calibration" and "Bad Pix Rem" pages with the full frame size; the
// caption says "frames" for the full frame size and "images" otherwise.
#pragma once

#include <array>

#include "service_ui/aux_dialog.h"
#include "service_ui/frame_operations.h"
#include "service_ui/temp_parameters.h"

class QPlainTextEdit;
class QRadioButton;

namespace kordex::service_ui {

class FrameOperationsDialog final : public AuxiliaryDialog {
public:
    // width, height: the frames' size (at least 1 each).
    FrameOperationsDialog(Library& library, QWidget* parent, int width, int height);

    FrameOperation Operation() const;
    // "Generate": true when the result was written.
    bool Generate();
    void done(int result) override;

private:
    void OperationChanged();
    void Store();

    TempParameters temp_;
    int width_;
    int height_;
    QLineEdit* frame1_ = nullptr;
    QLineEdit* frame2_ = nullptr;
    QLineEdit* result_ = nullptr;
    QPushButton* browse2_ = nullptr;
    QSpinBox* constant_ = nullptr;
    QPlainTextEdit* formula_ = nullptr;
    std::array<QRadioButton*, kFrameOperationCount> radios_{};
};

}  // namespace kordex::service_ui
