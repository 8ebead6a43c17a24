// The run's file writer: the bitmap of a constant image, the crop log line,
// the raw file names and the failure boxes.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "app/run_outputs.h"
#include "support/temp_dir.h"

namespace tessari {
namespace {

// Make routes the run context's log and error-box callbacks into the fixture's vectors, where each
// test reads the lines and boxes back. The lambdas capture this, so the RunOutputs must not
// outlive the fixture.
class RunOutputsTest : public ::testing::Test {
protected:
    RunOutputs Make(const CaptureSettings& settings, const std::string& folder)
    {
        RunContext context;
        context.log = [this](const std::string& line) { log.push_back(line); };
        context.errorBox = [this](const std::string& text) { boxes.push_back(text); };
        return RunOutputs(folder, settings, 16, true, "Tessari test", PatientAttributes{}, context);
    }
    test_support::TempDir dir;
    std::vector<std::string> log;
    std::vector<std::string> boxes;
};

TEST_F(RunOutputsTest, ConstantImageIsGrey128AndLogsEqualBounds)
{
    CaptureSettings settings;
    // With dicomFile empty, no image.dcm may appear, as the last check confirms.
    settings.dicomFile = "";
    RunOutputs outputs = Make(settings, dir.Path() + "/");
    const std::vector<std::int16_t> image(688 * 910, 777);
    outputs.WriteImage(image.data(), 688, 910, {});
    ASSERT_TRUE(outputs.BitmapWritten());
    const std::string bmp = test_support::ReadText(dir.File("image.bmp"));
    ASSERT_EQ(bmp.size(), 1078u + 688u * 910u);
    // 688 is a multiple of 4, so every byte after the 1078-byte header is a pixel, and all must be
    // 128.
    for (std::size_t i = 1078; i < bmp.size(); ++i) ASSERT_EQ(static_cast<unsigned char>(bmp[i]), 128) << i;
    ASSERT_FALSE(log.empty());
    // The gamut line comes first, which the crop test relies on when it reads log[1].
    EXPECT_EQ(log[0], "(org gamut 777..777, BMP gamut 777..777");
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.File("image.dcm")));
}

TEST_F(RunOutputsTest, CropIsLoggedAndRawNamesAreSuffixed)
{
    CaptureSettings settings;
    settings.crop.left = 8;
    RunOutputs outputs = Make(settings, dir.Path() + "/");
    const std::vector<std::int16_t> image(688 * 910, 5);
    outputs.WriteRaw("$raw", image.data(), 688, 910);
    // $raw has no extension, so it gets 688x910.raw, and the file holds 2 bytes per 16-bit pixel.
    EXPECT_EQ(std::filesystem::file_size(dir.File("$raw688x910.raw")), 2u * 688 * 910);
    outputs.WriteImage(image.data(), 688, 910, {});
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[1], "Crop 688x910 l:8,t:0,r:0,b:0");
    EXPECT_TRUE(std::filesystem::exists(dir.File("image.dcm")));
}

TEST_F(RunOutputsTest, AResultFileThatCannotBeWrittenFailsTheRunADiagnosticOneShowsABox)
{
    CaptureSettings settings;
    // The folder doesn't exist, so every file write must fail.
    const std::string folder = dir.Path() + "/missing/";
    RunOutputs outputs = Make(settings, folder);
    const std::vector<std::int16_t> image(16, 5);
    outputs.WriteRaw("$enh", image.data(), 4, 4);
    EXPECT_TRUE(outputs.Failure().empty()) << "a DumpTemps file is a diagnostic";
    outputs.WriteImage(image.data(), 4, 4, {});
    EXPECT_FALSE(outputs.BitmapWritten());
    // The dump's failure only shows a box, and the bitmap's failure shows none.
    EXPECT_EQ(boxes, std::vector<std::string>{"can't create " + folder + "$enh4x4.raw"});
    EXPECT_EQ(outputs.Failure(), "can't create " + folder + "image.bmp") << "the first failed result file";

    RunOutputs rawOnly = Make(settings, folder);
    // scan.raw already has an extension, so it keeps its name. Unlike the $enh dump, its failure
    // becomes the run's Failure.
    rawOnly.WriteRaw("scan.raw", image.data(), 4, 4);
    EXPECT_EQ(rawOnly.Failure(), "can't create " + folder + "scan.raw");
}

}  // namespace
}  // namespace tessari
