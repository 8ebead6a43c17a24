// Auxiliary offset calibration: the clipped difference, the automatic name
// of the next bright calibration frame, and the remembered typed path.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "frame/log.h"
#include "platform/paths.h"
#include "service_ui/aux_calibration.h"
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

// SubtractDarkFrame gives bright minus dark held in 0..32767. For example, -3 over -10 gives 7,
// and 32767 over -32768 would be 65535 but is held at 32767 instead of wrapping.
TEST(AuxCalibration, DifferenceIsClippedAtBothEnds)
{
    struct Case {
        int bright, dark, expected;
    };
    const Case cases[] = {
        {100, 120, 0},         // below the dark level: 0
        {120, 100, 20},        {500, 500, 0},       {-3, -10, 7},
        {32767, -32768, 32767},  // far above a negative dark: held, not wrapped
        {-32768, 32767, 0},
    };
    for (const Case& c : cases) {
        const std::int16_t bright = static_cast<std::int16_t>(c.bright);
        const std::int16_t dark = static_cast<std::int16_t>(c.dark);
        // The result starts at 1, so a call that wrote nothing would fail every case expecting 0.
        std::int16_t result = 1;
        SubtractDarkFrame(&bright, &dark, &result, 1);
        EXPECT_EQ(result, c.expected) << c.bright << " over " << c.dark;
    }
}

// The second SetAutomatic argument is the text currently in the field. Turning the automatic name
// on remembers it and shows the pattern in the calibration directory. Stored then returns the
// remembered path, and turning it off shows that path again. When the automatic name is off,
// Stored returns its argument as given.
TEST(AuxCalibration, ResultPathChoiceRemembersTheTypedPath)
{
    ResultPathChoice choice("/cal/typed.raw", false, "/cal/");
    EXPECT_EQ(choice.Shown(), "/cal/typed.raw");
    choice.SetAutomatic(true, "/cal/edited.raw");
    EXPECT_EQ(choice.Shown(), "/cal/xNNNNN.raw");
    EXPECT_EQ(choice.Stored("/cal/xNNNNN.raw"), "/cal/edited.raw");
    choice.SetAutomatic(false, "/cal/xNNNNN.raw");
    EXPECT_EQ(choice.Shown(), "/cal/edited.raw");
    EXPECT_EQ(choice.Stored("/cal/again.raw"), "/cal/again.raw");
    // Opened with the automatic name on, the stored typed path waits.
    ResultPathChoice automatic("/cal/kept.raw", true, "/cal/");
    EXPECT_EQ(automatic.Shown(), "/cal/xNNNNN.raw");
    EXPECT_EQ(automatic.Stored("/cal/xNNNNN.raw"), "/cal/kept.raw");
}

// The dark path is given without its extension, while the frames written and the size error both
// use dark.raw. Each frame has W*H = 40 pixels.
class AuxCalibrationFiles : public testing::Test {
protected:
    static constexpr int W = 8, H = 5;
    void SetUp() override
    {
        ASSERT_TRUE(dir.Ok());
        request.dark = dir.File("dark");
        request.bright = dir.File("bright.raw");
        request.result = dir.File("calib_ofs.raw");
        request.calibrationDir = dir.Path() + "/";
        request.width = W;
        request.height = H;
    }
    void WriteFrames(int darkLevel, int brightLevel)
    {
        WriteFrame(dir.File("dark.raw"), W * H, darkLevel);
        WriteFrame(dir.File("bright.raw"), W * H, brightLevel);
    }
    TempDir dir;
    Log log;
    // BoxRecorder collects every message box shown during a test, so tests can require none or an
    // exact list.
    BoxRecorder boxes;
    AuxCalibrationRequest request;
};

TEST_F(AuxCalibrationFiles, WritesToTheTypedPath)
{
    // The bright level of 100 is below the dark level of 120, so every pixel of the frame written
    // at the typed path clips to 0.
    WriteFrames(120, 100);
    EXPECT_EQ(RunAuxCalibration(log, request), dir.File("calib_ofs.raw"));
    EXPECT_EQ(ReadFrame(dir.File("calib_ofs.raw"), W * H), std::vector<std::int16_t>(W * H, 0));
}

TEST_F(AuxCalibrationFiles, AutomaticNameTakesTheNextFreeLetterOfTheLevel)
{
    // 1334 - 100 gives the level 1234, so the name starts x01234. Letter A is already taken, so B
    // is used. The existing A file and the typed path are left alone, and no box is shown.
    WriteFrames(100, 1334);
    WriteText(dir.File("x01234A.raw"), "taken");
    request.automaticName = true;
    EXPECT_EQ(RunAuxCalibration(log, request), dir.File("x01234B.raw"));
    EXPECT_EQ(ReadFrame(dir.File("x01234B.raw"), W * H), std::vector<std::int16_t>(W * H, 1234));
    EXPECT_EQ(ReadText(dir.File("x01234A.raw")), "taken");
    EXPECT_FALSE(platform::FileExists(dir.File("calib_ofs.raw")));
    EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(AuxCalibrationFiles, NoFreeLetterIsReportedAndNothingWritten)
{
    WriteFrames(0, 7);
    // All 26 letters A..Z are taken for level 7 - 0 = 7. The run returns an empty path and shows
    // one error box.
    for (char letter = 'A'; letter <= 'Z'; ++letter) WriteText(dir.File(std::string("x00007") + letter + ".raw"), "t");
    request.automaticName = true;
    EXPECT_EQ(RunAuxCalibration(log, request), "");
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"ERR: No free file name for level 7"});
}

TEST_F(AuxCalibrationFiles, AWrongSizedDarkFrameLeavesTheResultUntouched)
{
    WriteFrames(1, 2);
    // The dark frame is rewritten with only W = 8 pixels. The reported sizes are 16 and 80, twice
    // the pixel counts 8 and 40. The run stops before touching the old result file.
    WriteFrame(dir.File("dark.raw"), W, 0);
    WriteText(dir.File("calib_ofs.raw"), "before");
    EXPECT_EQ(RunAuxCalibration(log, request), "");
    EXPECT_EQ(ReadText(dir.File("calib_ofs.raw")), "before");
    const auto texts = boxes.Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "ERR: size of " + dir.File("dark.raw") + " (16 instead 80)");
}

}  // namespace
}  // namespace kordex::service_ui
