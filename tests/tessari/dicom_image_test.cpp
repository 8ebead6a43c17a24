// "image.dcm" validates with dciodvfy (dicom3tools) without errors, reads
// back with dcmdump, and carries exactly the processed image.
#include <gtest/gtest.h>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "output/dicom_image.h"
#include "support/synthetic_image.h"
#include "support/temp_dir.h"

namespace tessari {
namespace {

// Holds the result of one shell command: its exit status, or -1 when it could not start or did not
// exit normally, and its stdout and stderr together.
struct ToolRun {
    int exitCode = -1;
    std::string output;
};

ToolRun RunTool(const std::string& command)
{
    ToolRun run;
    // Appending 2>&1 sends the tool's diagnostics into output, which the tests search and print on
    // failure.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return run;
    // Reads until fread returns 0, at the end of the output or on a read error.
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, n);
    const int status = pclose(pipe);
    // A tool killed by a signal reports -1, which no expectation accepts.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::vector<std::int16_t> TestImage(int width, int height, int top)
{
    // Values lie in 0..top. For example, top 100 at (1, 1) gives 512 mod 101 = 7. With top 20000
    // the image needs more than twelve bits.
    return test_support::Pattern(width, height, [top](int x, int y) { return (x * 301 + y * 211) % (top + 1); });
}

std::string Element(DcmDataset& ds, const DcmTagKey& tag)
{
    // An absent element leaves value empty, so absent and empty compare the same. Multi-valued
    // elements come back with their values joined by backslashes, which the pixel spacing check
    // relies on.
    OFString value;
    ds.findAndGetOFStringArray(tag, value);
    return value.c_str();
}

class DicomImageTest : public ::testing::Test {
protected:
    test_support::TempDir dir;
};

TEST_F(DicomImageTest, ValidatesAndReadsBackWithTheSamePixels)
{
    struct Case {
        int tooth;
        bool simulated;
        int top;
        const char* laterality;
        std::vector<std::string> notes;
        const char* comments;
    };
    // Each case pairs inputs with the laterality and image comments the writer must produce. The
    // simulated note comes first, then the notes, joined by "; ". Tooth -1 stands for no tooth and
    // expects laterality B, and top 20000 expects 16 bits stored.
    const Case cases[] = {
        {16, true, 4095, "R", {}, "SIMULATED: virtual sensor, not a patient image"},
        {73, false, 20000, "L", {"not offset-corrected: dark.raw missing"}, "not offset-corrected: dark.raw missing"},
        {-1, true, 4095, "B", {"not gain-corrected: no gain points", "no bad-pixel correction: BPM.raw and BPMM.raw missing"},
         "SIMULATED: virtual sensor, not a patient image; not gain-corrected: no gain points; no bad-pixel correction: "
         "BPM.raw and BPMM.raw missing"},
        {21, false, 4095, "L", {}, ""},
    };
    for (const Case& c : cases) {
        // Failures name the case's tooth, and each case writes its own file named after it.
        SCOPED_TRACE(c.tooth);
        const int width = 68, height = 91;
        const std::vector<std::int16_t> image = TestImage(width, height, c.top);
        const std::string path = dir.File("image" + std::to_string(c.tooth) + ".dcm");
        DicomImageInfo info;
        info.toothIndex = c.tooth;
        info.simulated = c.simulated;
        info.notes = c.notes;
        info.softwareVersion = "Tessari 1.0.0.0";
        std::string error;
        // ASSERT ends the whole test, so the later cases do not run after a failed write.
        ASSERT_TRUE(WriteDicomImage(path, image.data(), width, height, info, &error)) << error;

        // The path is quoted for the shell. dciodvfy's report is then searched for the word
        // "Error".
        const ToolRun verify = RunTool("dciodvfy '" + path + "'");
        if (c.tooth > 0) {
            EXPECT_EQ(verify.exitCode, 0) << verify.output;
            EXPECT_EQ(verify.output.find("Error"), std::string::npos) << verify.output;
        } else {
            // Without a tooth the intra-oral anatomy is incomplete, and only that.
            std::size_t errors = 0;
            // Each "Error" is cut up to the end of its line and must name one of the two anatomy
            // sequences, and exactly two are expected.
            for (std::size_t at = verify.output.find("Error"); at != std::string::npos;
                 at = verify.output.find("Error", at + 1)) {
                const std::string line = verify.output.substr(at, verify.output.find('\n', at) - at);
                EXPECT_TRUE(line.find("PrimaryAnatomicStructureSequence") != std::string::npos ||
                            line.find("AnatomicRegionModifierSequence") != std::string::npos)
                    << line;
                ++errors;
            }
            EXPECT_EQ(errors, 2u) << verify.output;
        }
        const ToolRun dump = RunTool("dcmdump '" + path + "'");
        EXPECT_EQ(dump.exitCode, 0) << dump.output;
        // dcmdump shows a UID it knows by name after "=", so this confirms the SOP class.
        EXPECT_NE(dump.output.find("=DigitalIntraOralXRayImageStorageForPresentation"), std::string::npos) << dump.output;

        DcmFileFormat file;
        ASSERT_TRUE(file.loadFile(path.c_str()).good());
        DcmDataset& ds = *file.getDataset();
        EXPECT_EQ(Element(ds, DCM_SOPClassUID), kIntraOralForPresentationClass);
        EXPECT_EQ(Element(ds, DCM_Modality), "IO");
        EXPECT_EQ(Element(ds, DCM_PresentationIntentType), "FOR PRESENTATION");
        EXPECT_EQ(Element(ds, DCM_ImagerPixelSpacing), "0.0333333\\0.0333333");
        EXPECT_EQ(Element(ds, DCM_ImageLaterality), c.laterality);
        EXPECT_EQ(Element(ds, DCM_PatientName), "");
        EXPECT_EQ(Element(ds, DCM_Manufacturer), "Kordex");
        EXPECT_EQ(Element(ds, DCM_SoftwareVersions), "Tessari 1.0.0.0");
        EXPECT_EQ(Element(ds, DCM_ImageComments), c.comments);
        Sint16 sign = 0;
        // The sign is read as a signed 16-bit value. If it is absent, 0 stays, which fails the
        // check.
        ds.findAndGetSint16(DCM_PixelIntensityRelationshipSign, sign);
        EXPECT_EQ(sign, -1) << "bone is white: higher values, less X-ray intensity";
        EXPECT_EQ(Element(ds, DCM_SeriesDescription).find("SIMULATED") != std::string::npos, c.simulated);
        Uint16 bitsStored = 0;
        ds.findAndGetUint16(DCM_BitsStored, bitsStored);
        // Bits stored follow the largest value: 12 for images within 0..4095, otherwise 16.
        EXPECT_EQ(bitsStored, c.top <= 4095 ? 12 : 16);

        DcmItem* tooth = nullptr;
        // Only the first item of the sequence is looked at, and it must exist exactly when the
        // case has a tooth.
        const bool hasTooth = ds.findAndGetSequenceItem(DCM_PrimaryAnatomicStructureSequence, tooth, 0).good();
        EXPECT_EQ(hasTooth, c.tooth > 0);
        if (hasTooth) {
            OFString scheme;
            tooth->findAndGetOFString(DCM_CodingSchemeDesignator, scheme);
            EXPECT_EQ(scheme, "SCT");
        }

        const Uint16* pixels = nullptr;
        unsigned long count = 0;
        // The pixels are read back as unsigned 16-bit words and compared with the written samples
        // cast the same way. 68 x 91 gives 6188 of them.
        ASSERT_TRUE(ds.findAndGetUint16Array(DCM_PixelData, pixels, &count).good());
        ASSERT_EQ(count, image.size());
        // ASSERT stops at the first differing index, which the message names.
        for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(pixels[i], static_cast<Uint16>(image[i])) << i;
    }
}

TEST_F(DicomImageTest, EveryFileGetsNewUids)
{
    const std::vector<std::int16_t> image = TestImage(8, 8, 100);
    DicomImageInfo info;
    // The same image and default info are written twice, so only the generated identifiers can
    // tell the files apart.
    ASSERT_TRUE(WriteDicomImage(dir.File("a.dcm"), image.data(), 8, 8, info, nullptr));
    ASSERT_TRUE(WriteDicomImage(dir.File("b.dcm"), image.data(), 8, 8, info, nullptr));
    DcmFileFormat a, b;
    ASSERT_TRUE(a.loadFile(dir.File("a.dcm").c_str()).good());
    ASSERT_TRUE(b.loadFile(dir.File("b.dcm").c_str()).good());
    for (const DcmTagKey& tag : {DCM_SOPInstanceUID, DCM_SeriesInstanceUID, DCM_StudyInstanceUID})
        EXPECT_NE(Element(*a.getDataset(), tag), Element(*b.getDataset(), tag));
}

TEST_F(DicomImageTest, RefusesWhatItCannotWrite)
{
    const std::vector<std::int16_t> image = TestImage(8, 8, 100);
    std::string error;
    // A missing directory must make the write fail and fill in error.
    EXPECT_FALSE(WriteDicomImage(dir.File("no/such/dir/x.dcm"), image.data(), 8, 8, {}, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(WriteDicomImage(dir.File("y.dcm"), nullptr, 8, 8, {}, &error));
    EXPECT_TRUE(IsValidPixelSpacing("0.02\\0.02"));
    // The accepted form is two numbers separated by a backslash. Each listed string must be
    // refused: empty, one value, non-numbers, three values, a negative and zero.
    for (const char* bad : {"", "0.02", "a\\b", "0.02\\0.02\\1", "-1\\1", "0\\1"}) EXPECT_FALSE(IsValidPixelSpacing(bad)) << bad;
}

}  // namespace
}  // namespace tessari
