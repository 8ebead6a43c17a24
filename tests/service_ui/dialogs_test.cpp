// The service dialogs on the offscreen platform, each over a library object
// of its own: OK takes the values over and Cancel leaves them, "Defaults",
// the detector's V-Reset, cut-off and "Bright 61" rules, and the frame
// tools on files. Boxes are recorded and answered as scripted.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

#include "frame/library.h"
#include "platform/paths.h"
#include "service_ui/aux_calibration_dialog.h"
#include "service_ui/calibration_settings_dialog.h"
#include "service_ui/detector_settings_dialog.h"
#include "service_ui/frame_operations_dialog.h"
#include "service_ui/logging_settings_dialog.h"
#include "service_ui/purge_dialog.h"
#include "service_ui/qt_test_application.h"
#include "support/box_recorder.h"
#include "support/raw_frames.h"
#include "support/temp_dir.h"

namespace kordex::service_ui {
namespace {

using test_support::BoxRecorder;
using test_support::ReadFrame;
using test_support::ReadText;
using test_support::TempDir;
using test_support::WriteFrame;
using test_support::WriteText;

template <typename T>
T* Find(QWidget* dialog, const char* name)
{
    // A missing child is recorded as a test failure naming it, and null is returned.
    T* found = dialog->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

QPushButton* Button(QWidget* dialog, const char* text)
{
    // Buttons are matched by exact visible text, and the first match wins.
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == QString::fromLatin1(text)) return b;
    ADD_FAILURE() << "no button " << text;
    return nullptr;
}

void Click(QWidget* dialog, const char* text)
{
    // QTest sends a real mouse click, so the button's clicked handlers run as for a user.
    QTest::mouseClick(Button(dialog, text), Qt::LeftButton);
}

class DialogTest : public testing::Test {
protected:
    // A library whose home is the test's directory; the frame is W x H.
    static constexpr int W = 6, H = 4;
    // The ini points HomeDir into the temp dir and sets a 6x4 frame with rotation and flip 0,
    // followed by extraSettings. The Library is built only after home/CAL exists, which is where
    // Cal() paths point.
    void SetUp() override
    {
        ASSERT_TRUE(dir.Ok());
        WriteText(dir.File("kordex.ini"), "[Settings]\nHomeDir=" + dir.File("home/") +
                                              "\nFrameWidth=6\nFrameHeight=4\nRotation=0\nFlip=0\n" + extraSettings);
        platform::MakeDirectories(dir.File("home/CAL"));
        lib = std::make_unique<Library>(dir.File("libkordex.so"), dir.File("kordex.ini"));
        lib->messages.Text(0);  // the message table has written its keys
    }
    std::string Cal(const std::string& name) const { return dir.File("home/CAL/" + name); }
    // Reads a key from the ini's "temp parameters" section. "<missing>" marks a key the dialogs
    // never wrote.
    std::string Temp(TempKey key)
    {
        platform::ProfileFile p(dir.File("kordex.ini"));
        p.SetSection("temp parameters");
        return p.ReadString(TempKeyName(key), "<missing>");
    }

    // Appended to the [Settings] lines. Subclasses must set it before calling DialogTest::SetUp.
    std::string extraSettings;
    TempDir dir;
    BoxRecorder boxes;
    std::unique_ptr<Library> lib;
};

TEST_F(DialogTest, LoggingSettingsOkWritesAndCancelLeaves)
{
    {
        LoggingSettingsDialog dialog(*lib, nullptr);
        EXPECT_EQ(dialog.windowTitle(), "Acquired Frames' Logging Settings");
        Find<QSpinBox>(&dialog, "downScale")->setValue(3);
        // The dimension field shows the frame divided by downScale in integers: 6/3 = 2 and 4/3 =
        // 1.
        EXPECT_EQ(Find<QLineEdit>(&dialog, "dimension")->text(), "2x1");
        Find<QSpinBox>(&dialog, "numBright")->setValue(-1);
        Find<QSpinBox>(&dialog, "numDark")->setValue(12);
        Click(&dialog, "Cancel");
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    // Cancel took none of the spin values over, so the library still holds 1 and 0.
    EXPECT_EQ(lib->settings.logAcqFramesDownScale, 1);
    EXPECT_EQ(lib->settings.logAcqFramesNumDark, 0);
    {
        LoggingSettingsDialog dialog(*lib, nullptr);
        Find<QSpinBox>(&dialog, "downScale")->setValue(3);
        Find<QSpinBox>(&dialog, "numBright")->setValue(-1);
        Find<QSpinBox>(&dialog, "numDark")->setValue(12);
        Click(&dialog, "OK");
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(lib->settings.logAcqFramesDownScale, 3);
    EXPECT_EQ(lib->settings.logAcqFramesNumBright, -1);
    EXPECT_EQ(lib->settings.logAcqFramesNumDark, 12);
}

TEST_F(DialogTest, DefaultsIsDisabledAfterUseUntilTheNextChange)
{
    lib->settings.logAcqFramesDownScale = 4;
    lib->settings.logAcqFramesNumBright = 7;
    LoggingSettingsDialog dialog(*lib, nullptr);
    QPushButton* defaults = dialog.DefaultsButton();
    EXPECT_TRUE(defaults->isEnabled());
    // Defaults fills the fields with default values and then disables itself until a field
    // changes. The dimension returns to the full 6x4.
    Click(&dialog, "Defaults");
    EXPECT_FALSE(defaults->isEnabled());
    EXPECT_EQ(Find<QSpinBox>(&dialog, "downScale")->value(), 1);
    EXPECT_EQ(Find<QSpinBox>(&dialog, "numBright")->value(), 0);
    EXPECT_EQ(Find<QLineEdit>(&dialog, "dimension")->text(), "6x4");
    Find<QSpinBox>(&dialog, "numDark")->setValue(2);
    EXPECT_TRUE(defaults->isEnabled());
    EXPECT_EQ(lib->settings.logAcqFramesDownScale, 4) << "nothing taken over before OK";
}

TEST_F(DialogTest, CalibrationSettingsKeepTheHiddenOffsetModeInMemory)
{
    {
        CalibrationSettingsDialog dialog(*lib, nullptr);
        EXPECT_EQ(Find<QSpinBox>(&dialog, "saturation")->value(), 65535);
        EXPECT_EQ(Find<QSpinBox>(&dialog, "replacement")->minimum(), -1);
        QComboBox* mode = Find<QComboBox>(&dialog, "offsetMode");
        // The offset-mode combo is hidden but still read on OK: its index goes to
        // lib->calibrationOffsetMode, and the next dialog opens on it.
        EXPECT_TRUE(mode->isHidden());
        EXPECT_EQ(mode->currentIndex(), 0);
        Find<QSpinBox>(&dialog, "saturation")->setValue(4000);
        Find<QSpinBox>(&dialog, "replacement")->setValue(-1);
        Find<QCheckBox>(&dialog, "lagrange")->setChecked(true);
        mode->setCurrentIndex(2);
        Click(&dialog, "OK");
    }
    EXPECT_EQ(lib->settings.calSatValue, 4000);
    EXPECT_EQ(lib->settings.calRepValue, -1);
    EXPECT_EQ(lib->settings.calLagrange, 1);
    // calNegPixCompensation was not touched and stays 0.
    EXPECT_EQ(lib->settings.calNegPixCompensation, 0);
    EXPECT_EQ(lib->calibrationOffsetMode, 2);
    {
        CalibrationSettingsDialog dialog(*lib, nullptr);
        EXPECT_EQ(Find<QComboBox>(&dialog, "offsetMode")->currentIndex(), 2);
        Click(&dialog, "Defaults");
        EXPECT_EQ(Find<QSpinBox>(&dialog, "saturation")->value(), 65535);
        EXPECT_FALSE(Find<QCheckBox>(&dialog, "lagrange")->isChecked());
        Click(&dialog, "Cancel");
    }
    // Cancel after Defaults leaves both the settings and the hidden mode as OK last stored them.
    EXPECT_EQ(lib->settings.calSatValue, 4000);
    EXPECT_EQ(lib->calibrationOffsetMode, 2);
}

TEST_F(DialogTest, DetectorVResetFollowsItsStepBaseEntry)
{
    DetectorSettingsDialog dialog(*lib, nullptr);
    auto* vReset = Find<QSpinBox>(&dialog, "vReset");
    auto* stepBase = Find<QComboBox>(&dialog, "vResetStepBase");
    // Step-base index 1 gives the range 200..400. Index 2 gives 100..300 and index 0 gives 0..500.
    // Switching clamps the value to the new range, so 330 becomes 300.
    EXPECT_EQ(stepBase->currentIndex(), 1);
    EXPECT_EQ(vReset->value(), 330);
    EXPECT_EQ(vReset->minimum(), 200);
    EXPECT_EQ(vReset->maximum(), 400);
    stepBase->setCurrentIndex(2);  // 100..300: the nearer end
    EXPECT_EQ(vReset->value(), 300);
    stepBase->setCurrentIndex(0);  // 0..500: stays
    EXPECT_EQ(vReset->value(), 300);
    vReset->setValue(333);
    // Steps land on multiples of 5: 333 goes up to 335, and two steps down from 335 give 325.
    vReset->stepBy(1);
    EXPECT_EQ(vReset->value(), 335);
    vReset->stepBy(-2);
    EXPECT_EQ(vReset->value(), 325);
    vReset->setValue(499);
    vReset->stepBy(1);
    // 499 steps up only to 500, the top of 0..500. Going back to index 1 then clamps it to 400,
    // which OK stores.
    EXPECT_EQ(vReset->value(), 500);
    stepBase->setCurrentIndex(1);
    EXPECT_EQ(vReset->value(), 400);
    Click(&dialog, "OK");
    EXPECT_EQ(lib->settings.vResetStepBase, 1);
    EXPECT_EQ(lib->settings.vReset, 400);
}

TEST_F(DialogTest, DetectorCutOffControlsOnlyForRc)
{
    DetectorSettingsDialog dialog(*lib, nullptr);
    auto* descramble = Find<QComboBox>(&dialog, "descramble");
    auto* cutOff = Find<QSpinBox>(&dialog, "rcCutOff");
    auto* cutOffR = Find<QSpinBox>(&dialog, "rcCutOffR");
    const QStringList expected{"None", "PRX-APS", "PRX-100", "RC"};
    // The descramble entries are None, PRX-APS, PRX-100 and RC. The cut-off spins are enabled only
    // at index 3, RC.
    for (int i = 0; i < descramble->count(); ++i) EXPECT_EQ(descramble->itemText(i), expected[i]);
    EXPECT_FALSE(cutOff->isEnabled());
    descramble->setCurrentIndex(3);
    EXPECT_TRUE(cutOff->isEnabled());
    EXPECT_TRUE(cutOffR->isEnabled());
    EXPECT_EQ(cutOff->maximum(), 999);
    cutOff->setValue(90);
    descramble->setCurrentIndex(2);
    EXPECT_FALSE(cutOffR->isEnabled());
    descramble->setCurrentIndex(3);
    Click(&dialog, "OK");
    EXPECT_EQ(lib->settings.descramble, 3);
    EXPECT_EQ(lib->settings.rcCutOff, 90);
    // Only rcCutOff was edited. rcCutOffR keeps the 140 the dialog opened with.
    EXPECT_EQ(lib->settings.rcCutOffR, 140);
}

TEST_F(DialogTest, DetectorBright61AsksAndCancelUnticks)
{
    DetectorSettingsDialog dialog(*lib, nullptr);
    auto* bright61 = Find<QCheckBox>(&dialog, "bright61");
    // Answer scripts the reply for the next box shown.
    boxes.Answer(platform::BoxAnswer::Cancel);
    bright61->setChecked(true);
    // Answering Cancel to the warning unticks the box again.
    EXPECT_FALSE(bright61->isChecked());
    boxes.Answer(platform::BoxAnswer::Ok);
    bright61->setChecked(true);
    EXPECT_TRUE(bright61->isChecked());
    bright61->setChecked(false);  // unticking asks nothing
    const auto shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "Special option. It blocks normal bright frames.");
    EXPECT_EQ(shown[0].icon, platform::BoxIcon::Warning);
    EXPECT_EQ(shown[0].buttons, platform::BoxButtons::OkCancel);
}

TEST_F(DialogTest, DetectorOkTakesOverAndCancelLeaves)
{
    const LibrarySettings before = lib->settings;
    // Each pass opens a fresh dialog and makes the same edits. Cancel must leave the library equal
    // to the copy taken before the loop, while OK takes all four edits over.
    for (const char* button : {"Cancel", "OK"}) {
        DetectorSettingsDialog dialog(*lib, nullptr);
        EXPECT_EQ(dialog.windowTitle(), "Detector settings");
        auto* pid = Find<QComboBox>(&dialog, "pid");
        EXPECT_EQ(pid->currentText(), "2001");
        // The pid combo is editable, and typed text is stored as the pid string.
        pid->setEditText(QStringLiteral("2003"));
        Find<QCheckBox>(&dialog, "invert")->setChecked(false);
        Find<QCheckBox>(&dialog, "debugAcqDump")->setChecked(true);
        Find<QComboBox>(&dialog, "descramble")->setCurrentIndex(0);
        Click(&dialog, button);
        if (std::string(button) == "Cancel") {
            EXPECT_EQ(lib->settings.pid, before.pid);
            EXPECT_EQ(lib->settings.invert, before.invert);
            EXPECT_EQ(lib->settings.descramble, before.descramble);
        }
    }
    EXPECT_EQ(lib->settings.pid, "2003");
    EXPECT_EQ(lib->settings.invert, 0);
    EXPECT_EQ(lib->settings.debugAcqDump, 1);
    EXPECT_EQ(lib->settings.descramble, 0);

    DetectorSettingsDialog dialog(*lib, nullptr);
    Click(&dialog, "Defaults");
    // Values() reports what the fields show after Defaults, before anything is taken over.
    const DetectorSettings shown = dialog.Values();
    EXPECT_EQ(shown.pid, "2001");
    EXPECT_EQ(shown.descramble, 1);
    EXPECT_TRUE(shown.invert);
    EXPECT_FALSE(shown.debugAcqDump);
    EXPECT_TRUE(boxes.Boxes().empty());
}

class StraySettingsTest : public DialogTest {
protected:
    void SetUp() override
    {
        // Out-of-range values go into the ini before the base SetUp writes it and builds the
        // Library.
        extraSettings = "VResetStepBase=2\nVReset=450\nRCCutOff=1500\n";
        DialogTest::SetUp();
    }
};

TEST_F(StraySettingsTest, OutOfRangeValuesOpenLimitedWithAWarning)
{
    DetectorSettingsDialog dialog(*lib, nullptr);
    // The values are clamped to step base 2's 100..300 and to 0..999 for the cut-off.
    EXPECT_EQ(Find<QSpinBox>(&dialog, "vReset")->value(), 300);
    EXPECT_EQ(Find<QSpinBox>(&dialog, "rcCutOff")->value(), 999);
    std::vector<std::string> warnings;
    for (const std::string& line : lib->uiLog.Backlog())
        if (line.rfind("WRN: ", 0) == 0) warnings.push_back(line);
    // RCCutOffR is not in the file, yet it is warned about with RCCutOff's 1500.
    EXPECT_EQ(warnings, (std::vector<std::string>{"WRN: VReset=450 out of range 100..300, 300 used",
                                                  "WRN: RCCutOff=1500 out of range 0..999, 999 used",
                                                  "WRN: RCCutOffR=1500 out of range 0..999, 999 used"}));
}

TEST_F(DialogTest, FrameOperationsShowTheOperationAndRemember)
{
    {
        FrameOperationsDialog dialog(*lib, nullptr, W, H);
        EXPECT_EQ(dialog.windowTitle(), "Auxiliary operations with frames 6x4");
        EXPECT_EQ(Find<QLineEdit>(&dialog, "frame1")->text(), QString::fromStdString(Cal("bpm.raw")));
        EXPECT_EQ(Find<QLineEdit>(&dialog, "result")->text(), QString::fromStdString(Cal("bpmm.raw")));
        EXPECT_EQ(Find<QSpinBox>(&dialog, "constant")->value(), 32767);
        // The dialog opens on MergeOr with the constant disabled and the formula describing the
        // operation.
        EXPECT_EQ(dialog.Operation(), FrameOperation::MergeOr);
        EXPECT_FALSE(Find<QSpinBox>(&dialog, "constant")->isEnabled());
        EXPECT_EQ(Find<QPlainTextEdit>(&dialog, "formula")->toPlainText(),
                  "if F1<>0\tthen Result := F1\n\telse Result := F2");
        for (QRadioButton* radio : dialog.findChildren<QRadioButton*>())
            if (radio->text() == "Add Const") radio->setChecked(true);
        EXPECT_EQ(dialog.Operation(), FrameOperation::AddConst);
        // Add Const uses no second frame, so frame2 is disabled, the constant is enabled and the
        // formula changes.
        EXPECT_FALSE(Find<QLineEdit>(&dialog, "frame2")->isEnabled());
        EXPECT_TRUE(Find<QSpinBox>(&dialog, "constant")->isEnabled());
        EXPECT_EQ(Find<QPlainTextEdit>(&dialog, "formula")->toPlainText(), "Result := F1+Const");
        Find<QSpinBox>(&dialog, "constant")->setValue(-40);
        Find<QLineEdit>(&dialog, "frame1")->setText(QStringLiteral("~/in"));
        Click(&dialog, "Close");
    }
    // Close stores the operation as code 3, the constant and frame1's text as typed, "~/in",
    // without expanding it. A new dialog restores the operation and constant.
    EXPECT_EQ(Temp(TempKey::MergeOpCode), "3");
    EXPECT_EQ(Temp(TempKey::MergeConstant), "-40");
    EXPECT_EQ(Temp(TempKey::MergeFrame1), "~/in");
    FrameOperationsDialog images(*lib, nullptr, H, W);
    // Opened at 4x6, the reverse of the library's 6x4 frame, the title says images.
    EXPECT_EQ(images.windowTitle(), "Auxiliary operations with images 4x6");
    EXPECT_EQ(images.Operation(), FrameOperation::AddConst);
    EXPECT_EQ(Find<QSpinBox>(&images, "constant")->value(), -40);
}

TEST_F(DialogTest, FrameOperationsGenerateAndAWrongSizeLeavesTheResult)
{
    WriteFrame(Cal("BPM.raw"), W * H, 0);
    WriteFrame(Cal("BPMM.raw"), W * H, 5);
    FrameOperationsDialog dialog(*lib, nullptr, W, H);
    Click(&dialog, "Generate");  // bpm.raw OR bpmm.raw into bpmm.raw, found in any case
    // The default operation ORs 0 with 5 into the result, giving 5 everywhere.
    EXPECT_EQ(ReadFrame(Cal("BPMM.raw"), W * H), std::vector<std::int16_t>(W * H, 5));
    EXPECT_TRUE(boxes.Boxes().empty());

    WriteFrame(Cal("BPM.raw"), W * H - 1, 1);
    const std::string before = ReadText(Cal("BPMM.raw"));
    // BPM.raw now holds 23 pixels. Generate returns false and leaves the result's bytes as they
    // were. The box gives 46 and 48, twice the pixel counts 23 and 24.
    EXPECT_FALSE(dialog.Generate());
    EXPECT_EQ(ReadText(Cal("BPMM.raw")), before);
    const auto shown = boxes.Texts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "ERR: size of " + Cal("BPM.raw") + " (46 instead 48)");
}

TEST_F(DialogTest, AuxCalibrationAutomaticNameAndLastSaved)
{
    WriteFrame(Cal("dark.raw"), W * H, 100);
    WriteFrame(Cal("bright.raw"), W * H, 1334);
    WriteText(Cal("x01234A.raw"), "taken");
    {
        AuxCalibrationDialog dialog(*lib, nullptr);
        EXPECT_EQ(dialog.windowTitle(), "Auxiliary Calibration");
        auto* result = Find<QLineEdit>(&dialog, "result");
        EXPECT_EQ(result->text(), QString::fromStdString(Cal("calib_ofs.raw")));
        result->setText(QString::fromStdString(Cal("typed.raw")));
        Find<QCheckBox>(&dialog, "automaticName")->setChecked(true);
        // With the automatic name on, the result field is read-only and shows the pattern. The
        // typed path is kept apart from the field.
        EXPECT_TRUE(result->isReadOnly());
        EXPECT_EQ(result->text(), QString::fromStdString(Cal("xNNNNN.raw")));
        Click(&dialog, "Generate");
        // 1334 - 100 is level 1234. A is taken, so B is written and shown as last saved.
        EXPECT_EQ(Find<QLineEdit>(&dialog, "lastSaved")->text(), QString::fromStdString(Cal("x01234B.raw")));
        EXPECT_EQ(ReadFrame(Cal("x01234B.raw"), W * H), std::vector<std::int16_t>(W * H, 1234));
        Click(&dialog, "Close");
    }
    EXPECT_EQ(Temp(TempKey::CalAuxAutoName), "1");
    // Close stores the typed path, not the pattern shown in the field.
    EXPECT_EQ(Temp(TempKey::CalAuxResult), Cal("typed.raw"));
    {
        AuxCalibrationDialog dialog(*lib, nullptr);
        auto* result = Find<QLineEdit>(&dialog, "result");
        EXPECT_EQ(result->text(), QString::fromStdString(Cal("xNNNNN.raw")));
        Find<QCheckBox>(&dialog, "automaticName")->setChecked(false);
        EXPECT_FALSE(result->isReadOnly());
        // Unticking brings back the remembered typed path and makes the field editable.
        EXPECT_EQ(result->text(), QString::fromStdString(Cal("typed.raw")));
        // Bright below dark everywhere: the result is all 0.
        WriteFrame(Cal("bright.raw"), W * H, 90);
        // Generate returns the path it wrote.
        EXPECT_EQ(dialog.Generate(), Cal("typed.raw"));
        EXPECT_EQ(ReadFrame(Cal("typed.raw"), W * H), std::vector<std::int16_t>(W * H, 0));
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(DialogTest, PurgeAllReportsTheCountAndRemembersTheChoice)
{
    for (const char* name : {"x00100A.raw", "x00200A.raw"}) WriteText(Cal(name), "f");
    PurgeDialog dialog(*lib, nullptr, {"x00100A.raw", "x00200A.raw"}, 1);
    EXPECT_EQ(dialog.windowTitle(), "Purge frame<s> ?");
    EXPECT_TRUE(Find<QRadioButton>(&dialog, "allFiles")->isChecked());
    // The name field shows the list entry at index 1, the second constructor argument.
    EXPECT_EQ(Find<QLineEdit>(&dialog, "name")->text(), "x00200A.raw");
    Click(&dialog, "OK");
    EXPECT_TRUE(dialog.Deleted());
    EXPECT_FALSE(platform::FileExists(Cal("x00100A.raw")));
    EXPECT_FALSE(platform::FileExists(Cal("x00200A.raw")));
    // Every listed file is deleted. One information box reports the count, and PurgeAll is stored
    // as "1".
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"2 files were deleted"});
    EXPECT_EQ(boxes.Boxes()[0].icon, platform::BoxIcon::Information);
    EXPECT_EQ(Temp(TempKey::PurgeAll), "1");
}

TEST_F(DialogTest, PurgeOfAMissingSelectedFileSaysSoAndWritesNothing)
{
    PurgeDialog dialog(*lib, nullptr, {"x00100A.raw"}, 0);
    Find<QRadioButton>(&dialog, "selectedFile")->setChecked(true);
    Find<QLineEdit>(&dialog, "name")->setText(QStringLiteral("gone.raw"));
    Click(&dialog, "OK");
    EXPECT_FALSE(dialog.Deleted());
    // The selected name is looked up in CAL. When it is missing, an error box names the full path,
    // Deleted stays false and no temp key is written.
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Can't delete file\n" + Cal("gone.raw")});
    EXPECT_EQ(boxes.Boxes()[0].icon, platform::BoxIcon::Error);
    EXPECT_EQ(Temp(TempKey::PurgeAll), "<missing>");
}

TEST_F(DialogTest, ARunningDialogIsTheOpenAuxiliaryDialog)
{
    LoggingSettingsDialog dialog(*lib, nullptr);
    // Constructing a dialog does not make it the open auxiliary dialog.
    EXPECT_EQ(OpenAuxiliaryDialog(), nullptr);
    QDialog* seen = nullptr;
    // The zero-delay timer fires inside Run's event loop. It records the open dialog there and
    // clicks OK to end Run.
    QTimer::singleShot(0, &dialog, [&] {
        seen = OpenAuxiliaryDialog();
        Click(&dialog, "OK");
    });
    EXPECT_EQ(dialog.Run(), QDialog::Accepted);
    EXPECT_EQ(seen, &dialog);
    // Once Run returns, no auxiliary dialog is open.
    EXPECT_EQ(OpenAuxiliaryDialog(), nullptr);
}

}  // namespace
}  // namespace kordex::service_ui
