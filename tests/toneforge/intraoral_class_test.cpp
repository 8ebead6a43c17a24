// ImgProc_IntraOral through libtoneforge.so: parameter reading, the whole
// enhancement on a small synthetic radiograph, and the cut corners.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/synthetic_image.h"
#include "support/temp_dir.h"
#include "toneforge.h"

namespace {

using test_support::EllipseRadiograph;

const char* const kSampleSection =
    "[IP501]\n"
    "Caption=sample\n"
    "m_ABCGS_cH=6\nm_ABCGS_cL=6\nm_ALCH=0.01\nm_ALCL=0.01\nm_ALS1=0.06\n"
    "m_AUMKS=5\nm_AUMTH=0.3\nm_AUMWH=2\nm_AUMWL=1\nm_CLCX=3\nm_CLSL=1.3\nm_CLCY=3\n"
    "m_CSDSW=0\nm_ERCH=0.005\nm_ERCL=0.002\nm_ERGA=0.4\nm_FFSF_Msize=5\n"
    "m_FFSF_sigma=0.02\nm_FFSF_skip=1\nm_FGB_sig=3\nm_M_expoHi=2\nm_M_expoLo=2\n"
    "m_m_split=0.5\nm_MFGBsig=21\nm_Test_S1=0.1\nm_FinalGamma=0\nm_DummyY=40\n";

class IntraOralTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.Ok());
        // Every test starts from the sample file; a test may overwrite it, as the missing-keys
        // test does.
        ini_ = dir_.File("kordex.ini");
        test_support::WriteText(ini_, kSampleSection);
    }

    // Runs the sample mode on a width x height radiograph.
    std::vector<unsigned short> Run(int width, int height, int cutCorners, const char* section = "IP501")
    {
        ImgProc_IntraOral enhancer;
        enhancer.SetSize(width, height);
        enhancer.Set_ParamTitle(ini_.c_str(), section);
        const std::vector<unsigned short> input = EllipseRadiograph(width, height);
        // The fill value 0xBEEF is above 4095, so any pixel left unwritten fails the 12-bit checks
        // made by the callers.
        std::vector<unsigned short> output(input.size(), 0xBEEF);
        enhancer.OnPostProcess(input.data(), output.data(), cutCorners);
        // The input is built again and compared, which proves OnPostProcess wrote nothing into its
        // source buffer.
        EXPECT_EQ(input, EllipseRadiograph(width, height)) << "the input is read only";
        return output;
    }

    test_support::TempDir dir_;
    std::string ini_;
};

// Views the parameter record as a flat array of doubles; the index loops below rely on its 27
// fields lying in key order, index 2 being m_ALCH and index 26 m_DummyY.
const double* Values(const _tagIMG_PARAM_IntraOral& p)
{
    return reinterpret_cast<const double*>(&p);
}

TEST_F(IntraOralTest, ReadsTheTwentySevenKeysInRecordOrder)
{
    ImgProc_IntraOral enhancer;
    // The lowercase name still finds the [IP501] section, so the section lookup ignores case.
    enhancer.Set_ParamTitle(ini_.c_str(), "ip501");
    const _tagIMG_PARAM_IntraOral& p = enhancer.Param();
    EXPECT_EQ(p.m_ABCGS_cH, 6.0);
    EXPECT_EQ(p.m_ALS1, 0.06);
    EXPECT_EQ(p.m_CLSL, 1.3);
    EXPECT_EQ(p.m_CLCY, 3.0);
    EXPECT_EQ(p.m_ERGA, 0.4);
    EXPECT_EQ(p.m_MFGBsig, 21.0);
    EXPECT_EQ(p.m_Test_S1, 0.1);
    EXPECT_EQ(p.m_DummyY, 40.0);
}

TEST_F(IntraOralTest, MissingKeysReadAsMinusThousandAndTextAsZero)
{
    test_support::WriteText(ini_, "[IP502]\nCaption=partial\nm_ALCH=abc\nm_DummyY=12.5\n");
    ImgProc_IntraOral enhancer;
    enhancer.Set_ParamTitle(ini_.c_str(), "IP502");
    const double* v = Values(enhancer.Param());
    // Only m_ALCH (index 2, text "abc", read as 0) and m_DummyY (index 26) are present; every
    // other field is missing and must read -1000.
    for (int i = 0; i < 27; ++i) {
        if (i == 2)
            EXPECT_EQ(v[i], 0.0) << "m_ALCH holds no number";
        else if (i == 26)
            EXPECT_EQ(v[i], 12.5);
        else
            EXPECT_EQ(v[i], -1000.0) << "parameter " << i;
    }

    // A later call starts again from scratch: nothing of the first section stays.
    enhancer.Set_ParamTitle(ini_.c_str(), "no such section");
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(Values(enhancer.Param())[i], -1000.0);
    // Null file and section names also reset every field to -1000 instead of keeping earlier
    // values.
    enhancer.Set_ParamTitle(nullptr, nullptr);
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(Values(enhancer.Param())[i], -1000.0);
}

TEST_F(IntraOralTest, SectionWithoutKeysGivesADefinedImage)
{
    // No section "empty" exists, so every parameter is -1000; two runs must agree, and the 4095
    // bound shows every pixel was written over the 0xBEEF fill.
    const std::vector<unsigned short> first = Run(97, 61, 0, "empty");
    const std::vector<unsigned short> again = Run(97, 61, 0, "empty");
    EXPECT_EQ(first, again);
    for (unsigned short v : first)
        ASSERT_LE(v, 4095);
    const std::vector<unsigned short> cut = Run(97, 61, 1, "empty");
    for (unsigned short v : cut)
        ASSERT_LE(v, 4095);
}

TEST_F(IntraOralTest, SampleModeGivesAFullTwelveBitPicture)
{
    const std::vector<unsigned short> out = Run(160, 200, 0);
    const auto [lo, hi] = std::minmax_element(out.begin(), out.end());
    // The darkest level comes from m_Test_S1: 0.1 * 4095 = 409.5, which becomes 409.
    EXPECT_EQ(*lo, 409) << "m_Test_S1 0.1 sets the darkest level";
    EXPECT_GT(*hi, 3500);
    // 3685 is the top of the output table for these parameters, so no pixel can exceed it.
    EXPECT_LE(*hi, 3685);
    // Dense tissue is bright: the tooth's centre against the air at the top.
    EXPECT_GT(out[100 * 160 + 80], out[5 * 160 + 80] + 1000);
}

TEST_F(IntraOralTest, WithoutCutCornersNoPixelIsForcedToZero)
{
    const std::vector<unsigned short> out = Run(600, 800, 0);
    // The minimum stays at the 409 floor, so without cutCorners no pixel is set to 0.
    EXPECT_EQ(*std::min_element(out.begin(), out.end()), 409);
}

TEST_F(IntraOralTest, CutCornersAreZeroInTheOutput)
{
    const int width = 600;
    const std::vector<unsigned short> out = Run(width, 800, 1);
    // The checks fit a cut that starts at row 40 in both outer columns and one row lower for each
    // column inward, so column 50 is cut from row 40 + 50 = 90.
    EXPECT_EQ(out[799 * width + 0], 0);
    EXPECT_NE(out[39 * width + 0], 0);
    EXPECT_EQ(out[40 * width + 0], 0);
    EXPECT_EQ(out[40 * width + width - 1], 0);
    EXPECT_NE(out[39 * width + width - 1], 0);
    EXPECT_NE(out[89 * width + 50], 0) << "column 50 is cut from row 90 on";
    EXPECT_EQ(out[90 * width + 50], 0);
}

TEST_F(IntraOralTest, RowBandsGiveTheSingleThreadedResultBitForBit)
{
    // Odd sizes make the row bands uneven for every thread count tried.
    const int width = 203, height = 157;
    const std::vector<unsigned short> input = EllipseRadiograph(width, height);
    std::vector<unsigned short> reference(input.size());
    ImgProc_IntraOral enhancer;
    enhancer.SetSize(width, height);
    enhancer.Set_ParamTitle(ini_.c_str(), "IP501");
    enhancer.OnPostProcess(input.data(), reference.data(), 1);
    // 1000 threads is more than the 157 rows, so some bands would hold no row.
    for (int threads : {2, 3, 8, 31, 1000}) {
        enhancer.SetThreadCount(threads);
        std::vector<unsigned short> output(input.size());
        enhancer.OnPostProcess(input.data(), output.data(), 1);
        EXPECT_EQ(output, reference) << threads << " threads";
    }
    // After the last call asked for 1000, ThreadCount reads 31, so a count of 1000 is not stored
    // as given.
    EXPECT_EQ(enhancer.ThreadCount(), 31);
}

TEST_F(IntraOralTest, NullBuffersAndNoSizeChangeNothing)
{
    ImgProc_IntraOral enhancer;
    enhancer.Set_ParamTitle(ini_.c_str(), "IP501");
    std::vector<unsigned short> input(16, 100);
    std::vector<unsigned short> output(16, 7);
    // SetSize was never called, so the size is 0 x 0 and nothing may be written.
    enhancer.OnPostProcess(input.data(), output.data(), 0);  // size 0 x 0
    EXPECT_EQ(output, std::vector<unsigned short>(16, 7));
    enhancer.SetSize(4, 4);
    // A null input or a null output buffer leaves everything unchanged.
    enhancer.OnPostProcess(nullptr, output.data(), 0);
    enhancer.OnPostProcess(input.data(), nullptr, 0);
    EXPECT_EQ(output, std::vector<unsigned short>(16, 7));
}

TEST_F(IntraOralTest, CopiesCarryParametersAndSize)
{
    ImgProc_IntraOral enhancer;
    enhancer.SetSize(160, 200);
    enhancer.Set_ParamTitle(ini_.c_str(), "IP501");
    const ImgProc_IntraOral copy(enhancer);
    EXPECT_EQ(copy.Width(), 160);
    EXPECT_EQ(copy.Height(), 200);
    EXPECT_EQ(copy.Param().m_CLSL, 1.3);
    ImgProc_IntraOral assigned;
    assigned = copy;
    const std::vector<unsigned short> input = EllipseRadiograph(160, 200);
    std::vector<unsigned short> a(input.size()), b(input.size());
    enhancer.OnPostProcess(input.data(), a.data(), 0);
    assigned.OnPostProcess(input.data(), b.data(), 0);
    // The assigned copy of a copy gives the same image as the original, so the parameters and the
    // size survive both copying and assignment.
    EXPECT_EQ(a, b);
}

}  // namespace
