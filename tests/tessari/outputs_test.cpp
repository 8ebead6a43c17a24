/*
 * Unit checks of the output helpers: output folder and path joining, raw file name suffixes, the
 * grey mapping of signed pixels over the image's gamut, cropping, the 8-bit BMP encoding, the
 * gateway info file and the tooth code table. Each test feeds fixed values and compares them with
 * results worked out by hand, so the expectations also serve as worked examples of each function's
 * rules.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "output/bmp_image.h"
#include "output/dicom_info_file.h"
#include "output/output_names.h"
#include "output/tooth_codes.h"
#include "platform/profile_file.h"
#include "support/synthetic_image.h"
#include "support/temp_dir.h"

namespace tessari {
namespace {

// Reads a little-endian 32-bit field as BMP headers store it. The top byte is made unsigned first,
// so a byte of 128 or more shifted by 24 does not overflow int.
std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

TEST(OutputNames, FolderAndSuffix)
{
    // OutputFolder appends BACKUP/ to the home folder. OutputPath joins a relative name and keeps
    // an absolute one as given.
    EXPECT_EQ(OutputFolder("/home/u/Opticor/"), "/home/u/Opticor/BACKUP/");
    EXPECT_EQ(OutputPath("/h/BACKUP/", "image.bmp"), "/h/BACKUP/image.bmp");
    EXPECT_EQ(OutputPath("/h/BACKUP/", "/x/a.raw"), "/x/a.raw");
    // RawFileName adds WIDTHxHEIGHT.raw only to a name with no extension. A dot in a folder name,
    // as in /x.d/a, doesn't count, and names ending in .bin or .raw stay unchanged.
    const std::pair<const char*, const char*> raws[] = {
        {"$raw", "$raw910x688.raw"},
        {"/x/a", "/x/a910x688.raw"},
        {"/x.d/a", "/x.d/a910x688.raw"},
        {"/x/a.bin", "/x/a.bin"},
        {"frame.raw", "frame.raw"},
    };
    for (const auto& [name, expected] : raws) EXPECT_EQ(RawFileName(name, 910, 688), expected) << name;
    // HomeFilePath follows the same rule as OutputPath: a relative name joins the home folder, an
    // absolute one is kept.
    EXPECT_EQ(HomeFilePath("/h/", "DG_IF.ini"), "/h/DG_IF.ini");
    EXPECT_EQ(HomeFilePath("/h/", "/gw/DG_IF.ini"), "/gw/DG_IF.ini");
}

TEST(BmpImage, GreyMappingSpansTheGamut)
{
    const std::int16_t image[] = {-100, 0, 100, 300, 700};
    const Gamut g = FindGamut(image, 5, 1);
    EXPECT_EQ(g.lowest, -100);
    EXPECT_EQ(g.highest, 700);
    const GreyImage grey = MapToGrey(image, 5, 1, g);
    // 255 * (v + 100) / 800 + 0.49999, truncated.
    const std::vector<std::uint8_t> expected = {0, 32, 64, 127, 255};
    // Traced: 0 gives 255*100/800 = 31.875, plus 0.49999 is 32.37, truncated to 32. 300 gives
    // 127.5 plus 0.49999 = 127.99999, truncated to 127, not rounded to 128.
    EXPECT_EQ(grey.pixels, expected);
    EXPECT_EQ(GamutLogLine(g), "(org gamut -100..700, BMP gamut -100..700");
}

TEST(BmpImage, ConstantImageIs128)
{
    const std::vector<std::int16_t> image(12, 512);
    const Gamut g = FindGamut(image.data(), 4, 3);
    // The span highest minus lowest is zero here, and every pixel must still map to the middle
    // grey 128.
    EXPECT_EQ(g.lowest, g.highest);
    const GreyImage grey = MapToGrey(image.data(), 4, 3, g);
    for (std::uint8_t v : grey.pixels) EXPECT_EQ(v, 128);
}

GreyImage Ramp(int width, int height)
{
    // Pixel values depend on both x and y, so a crop that shifts rows or columns shows up as a
    // mismatch.
    return {width, height,
            test_support::Pattern<std::uint8_t>(width, height, [](int x, int y) { return (x + 3 * y) % 100; })};
}

TEST(BmpImage, CropCutsAndWidens)
{
    const GreyImage img = Ramp(6, 5);
    bool skipped = true;
    // Margins are given in left, top, right, bottom order, as CropLogLine prints them. Width is
    // 6-1-2 = 3 and height is 5-2-0 = 3, and cut pixel (x,y) is source pixel (x+1, y+2).
    const GreyImage cut = Crop(img, {1, 2, 2, 0}, &skipped);
    EXPECT_FALSE(skipped);
    ASSERT_EQ(cut.width, 3);
    ASSERT_EQ(cut.height, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(cut.pixels[y * 3 + x], img.pixels[(y + 2) * 6 + x + 1]);

    // Negative margins widen the image: width 6+2 = 8 and height 5+10 = 15. The added strips, the
    // top 10 rows and the left 2 columns, are filled with 127.
    const GreyImage wide = Crop(img, {-2, -10, 0, 0}, &skipped);
    ASSERT_EQ(wide.width, 8);
    ASSERT_EQ(wide.height, 15);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool strip = y < 10 || x < 2;
            EXPECT_EQ(wide.pixels[y * 8 + x], strip ? 127 : img.pixels[(y - 10) * 6 + x - 2]) << x << "," << y;
        }

    // Margins of 3 and 3 on a width of 6 leave nothing. The crop is skipped, the flag is set and
    // the image keeps its width.
    const GreyImage none = Crop(img, {3, 0, 3, 0}, &skipped);
    EXPECT_TRUE(skipped);
    EXPECT_EQ(none.width, 6);
    // CropLogLine only formats: a left margin of 8 on a 6-wide image isn't checked there.
    EXPECT_EQ(CropLogLine(6, 5, {8, 0, 0, 0}), "Crop 6x5 l:8,t:0,r:0,b:0");
}

TEST(BmpImage, FileLayout)
{
    // 688 x 910 cropped by 8 on the left: 680 wide, rows of exactly 680 bytes.
    GreyImage img{688, 910, std::vector<std::uint8_t>(688 * 910, 9)};
    img.pixels[0] = 200;  // top-left
    bool skipped = false;
    const GreyImage cropped = Crop(img, {8, 0, 0, 0}, &skipped);
    const std::vector<std::uint8_t> bmp = EncodeBmp(cropped);
    // 1078 = 14-byte file header + 40-byte info header + 256 palette entries of 4 bytes. 680 is a
    // multiple of 4, so the rows carry no padding.
    ASSERT_EQ(bmp.size(), 1078u + 680u * 910u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(Get32(bmp, 2), bmp.size());
    EXPECT_EQ(Get32(bmp, 10), 1078u);
    EXPECT_EQ(Get32(bmp, 14), 40u);
    EXPECT_EQ(Get32(bmp, 18), 680u);
    EXPECT_EQ(Get32(bmp, 22), 910u);
    // Planes = 1 at offset 26, 8 bits per pixel at 28, no compression at 30, and the pixel byte
    // count at 34.
    EXPECT_EQ(bmp[26], 1);
    EXPECT_EQ(bmp[28], 8);
    EXPECT_EQ(Get32(bmp, 30), 0u);
    EXPECT_EQ(Get32(bmp, 34), 680u * 910u);
    // Palette entry i sits at 54 + 4*i, with blue, green and red equal to i and a zero byte. Entry
    // 77 (0x4D) therefore reads 0x004D4D4D.
    EXPECT_EQ(Get32(bmp, 54 + 4 * 77), 0x004D4D4Du);

    // Odd widths pad each row to four bytes; rows are stored bottom-up.
    const GreyImage small{3, 2, {1, 2, 3, 4, 5, 6}};
    const std::vector<std::uint8_t> b = EncodeBmp(small);
    ASSERT_EQ(b.size(), 1078u + 8u);
    const std::vector<std::uint8_t> rows(b.begin() + 1078, b.end());
    // Width 3 is padded to 4 bytes. The bottom row 4,5,6 comes first, each row followed by one
    // zero byte, for 2*4 = 8 bytes.
    EXPECT_EQ(rows, (std::vector<std::uint8_t>{4, 5, 6, 0, 1, 2, 3, 0}));
}

// WriteDicomInfoFile writes its keys into [DICOM_GATEWAY] and keeps other sections. The call
// passes 688 then 910, and 910 is expected under 0028_0010 and 688 under 0028_0011.
TEST(DicomInfoFile, FourteenKeysInTheGatewaySection)
{
    test_support::TempDir dir;
    const std::string path = dir.File("DG_IF.ini");
    test_support::WriteText(path, "[Other]\nKeep=1\n");
    ASSERT_TRUE(WriteDicomInfoFile(path, 688, 910, "0.0333333\\0.0333333", "Halvard.Co.LTD Radiography Imager"));
    platform::ProfileFile file(path);
    file.SetSection("DICOM_GATEWAY");
    const std::pair<const char*, const char*> expected[] = {
        {"0008_0060", "IO"},           {"0018_0015", "TOOTH"},
        {"0018_5101", "AP"},           {"0028_0010", "910"},
        {"0028_0011", "688"},          {"0028_0030", "0.0333333\\0.0333333"},
        {"0028_0100", "8"},            {"0028_0101", "8"},
        {"0028_1050", "127"},          {"0028_1051", "256"},
        {"0002_0013", "Halvard.Co.LTD Radiography Imager"},
        {"0008_1030", "Intra-oral X-Ray Image"},
        {"0018_1164", "0.0333333\\0.0333333"},
        {"0020_0013", "1"},
    };
    for (const auto& [key, value] : expected) EXPECT_EQ(file.ReadString(key, "?"), value) << key;
    // The entry count is 14 whatever the sizes and strings passed.
    EXPECT_EQ(DicomInfoEntries(1, 1, "", "").size(), 14u);
    file.SetSection("Other");
    EXPECT_EQ(file.ReadString("Keep", ""), "1");
}

TEST(ToothCodes, AllFiftyTwoTeethOnce)
{
    // 4 permanent quadrants of 8 teeth plus 4 deciduous quadrants of 5 teeth give 32 + 20 = 52.
    // The sets prove that no number or code repeats.
    const auto teeth = ToothCodes();
    ASSERT_EQ(teeth.size(), 52u);
    std::set<int> numbers;
    std::set<std::string> codes;
    for (const ToothCode& t : teeth) {
        numbers.insert(t.fdi);
        codes.insert(t.sctCode);
        // strlen counts bytes, so meaning must fit 64 bytes.
        EXPECT_LE(std::strlen(t.meaning), 64u) << t.fdi;
        const int q = t.fdi / 10, n = t.fdi % 10;
        EXPECT_TRUE((q >= 1 && q <= 4 && n >= 1 && n <= 8) || (q >= 5 && q <= 8 && n >= 1 && n <= 5)) << t.fdi;
        // Quadrants 1 to 4 must be labelled Permanent and 5 to 8 Deciduous, checked as a prefix
        // through rfind at position 0.
        EXPECT_EQ(std::string(t.meaning).rfind(q <= 4 ? "Permanent" : "Deciduous", 0), 0u) << t.fdi;
    }
    EXPECT_EQ(numbers.size(), 52u);
    EXPECT_EQ(codes.size(), 52u);
    EXPECT_STREQ(FindToothCode(11)->sctCode, "422653006");
    EXPECT_STREQ(FindToothCode(18)->sctCode, "68085002");
    EXPECT_STREQ(FindToothCode(41)->sctCode, "424575004");
    // 19 names a ninth tooth, outside the table, and 0 has no entry; both give nullptr.
    EXPECT_EQ(FindToothCode(19), nullptr);
    EXPECT_EQ(FindToothCode(0), nullptr);
    EXPECT_STREQ(ToothLaterality(16), "R");
    EXPECT_STREQ(ToothLaterality(36), "L");
    EXPECT_STREQ(ToothLaterality(85), "R");
    // An index of 0 gives B rather than R or L.
    EXPECT_STREQ(ToothLaterality(0), "B");
}

}  // namespace
}  // namespace tessari
