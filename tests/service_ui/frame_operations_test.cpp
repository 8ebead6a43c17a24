// Frame operations: the pixel rules, the texts, and "Generate" on files --
// including inputs of the wrong size, which must leave the result alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "frame/frame_geometry.h"
#include "frame/log.h"
#include "platform/paths.h"
#include "service_ui/frame_file_io.h"
#include "service_ui/frame_operations.h"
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

// Each row gives the operation, F1, F2, the constant and the expected sample. F1 and F2 are
// narrowed to int16 at the call, so the rows pin down the 16-bit wrap. For example, AddConst
// 32760+10=32770 wraps to 32770-65536=-32766, and DifferenceArithmetic -32768-1 wraps to 32767.
// MergeOr keeps a nonzero F1 (5 against 7 gives 5).
TEST(FrameOperations, PixelRules)
{
    using Op = FrameOperation;
    // The fields are plain ints so that rows and failure messages hold ordinary numbers; only f1
    // and f2 are cast to std::int16_t when the row is run.
    struct Case {
        Op op;
        int f1, f2, constant, expected;
    };
    const Case cases[] = {
        {Op::MergeOr, 0, 7, 0, 7},          {Op::MergeOr, 5, 7, 0, 5},       {Op::MergeOr, -1, 0, 0, -1},
        {Op::MergeOr, 0, 0, 0, 0},          {Op::DifferenceXor, -5, 3, 0, -5}, {Op::DifferenceXor, 3, -5, 0, -5},
        {Op::DifferenceXor, 4, -4, 0, 4},   {Op::DifferenceXor, 9, 9, 0, 0}, {Op::DifferenceXor, -32768, 32767, 0, -32768},
        {Op::DifferenceXor, 0, 2, 0, 2},    {Op::DifferenceArithmetic, 10, 3, 0, 7},
        {Op::DifferenceArithmetic, -32768, 1, 0, 32767}, {Op::DifferenceArithmetic, 32767, -1, 0, -32768},
        {Op::AddConst, 32760, 0, 10, -32766}, {Op::AddConst, 5, 99, -7, -2}, {Op::AddConst, -32768, 0, -1, 32767},
    };
    // The streamed text names the failing row by label and inputs, because the loop alone does not
    // show which row broke.
    for (const Case& c : cases)
        EXPECT_EQ(CombinePixels(c.op, static_cast<std::int16_t>(c.f1), static_cast<std::int16_t>(c.f2), c.constant),
                  c.expected)
            << FrameOperationLabel(c.op) << " of " << c.f1 << ", " << c.f2 << " and " << c.constant;
}

// Merging works sample by sample. Positions 0 and 4 take F2 (2 and 4) because F1 is 0 there, and
// position 2 is 0 in both frames, so it stays 0.
TEST(FrameOperations, MergeTakesTheSecondMapWhereTheFirstIsEmpty)
{
    const std::vector<std::int16_t> f1{0, 3, 0, 1, 0};
    const std::vector<std::int16_t> f2{2, 0, 0, 5, 4};
    std::vector<std::int16_t> result(5);
    CombineFrames(FrameOperation::MergeOr, f1.data(), f2.data(), 0, result.data(), result.size());
    EXPECT_EQ(result, (std::vector<std::int16_t>{2, 3, 0, 1, 4}));
    // Add Const reads no second frame.
    CombineFrames(FrameOperation::AddConst, f1.data(), nullptr, 2, result.data(), result.size());
    // Each F1 sample plus 2: {0,3,0,1,0} becomes {2,5,2,3,2}. Passing nullptr as the second frame
    // is accepted because AddConst does not use it.
    EXPECT_EQ(result, (std::vector<std::int16_t>{2, 5, 2, 3, 2}));
}

TEST(FrameOperations, CodesTextsAndCaption)
{
    // Codes 0..3 select an operation; codes outside that range, such as -1 or 4, fall back to
    // MergeOr.
    EXPECT_EQ(FrameOperationOfCode(2), FrameOperation::DifferenceArithmetic);
    EXPECT_EQ(FrameOperationOfCode(-1), FrameOperation::MergeOr);
    EXPECT_EQ(FrameOperationOfCode(4), FrameOperation::MergeOr);
    EXPECT_STREQ(FrameOperationLabel(FrameOperation::DifferenceXor), "Difference logical (XOR)");
    // The formula texts are multi-line, using a tab before "then" and CRLF line breaks, and must
    // match byte for byte.
    EXPECT_STREQ(FrameOperationFormula(FrameOperation::MergeOr), "if F1<>0\tthen Result := F1\r\n\telse Result := F2");
    EXPECT_STREQ(FrameOperationFormula(FrameOperation::DifferenceXor),
                 "if F1=F2\tthen Result := 0\r\n\telse Result := max(F1,F2)");
    EXPECT_STREQ(FrameOperationFormula(FrameOperation::DifferenceArithmetic), "Result := F1-F2");
    EXPECT_STREQ(FrameOperationFormula(FrameOperation::AddConst), "Result := F1+Const");
    EXPECT_FALSE(UsesSecondFrame(FrameOperation::AddConst));
    EXPECT_TRUE(UsesSecondFrame(FrameOperation::DifferenceXor));

    // The caption says "frames" only when width and height equal the derived frame size, 910x688.
    // The same numbers swapped, or one line short (910x687), are called "images".
    FrameGeometry g;
    DeriveGeometry(g);
    EXPECT_EQ(FrameOperationsCaption(910, 688, g), "Auxiliary operations with frames 910x688");
    EXPECT_EQ(FrameOperationsCaption(688, 910, g), "Auxiliary operations with images 688x910");
    EXPECT_EQ(FrameOperationsCaption(910, 687, g), "Auxiliary operations with images 910x687");
}

// FramePathOf appends ".raw" only when the last path component has no extension. The dot in the
// directory "v1.2" does not count, and an existing ".bin" is left alone.
TEST(FrameOperations, TypedPathsGetTheRawExtension)
{
    EXPECT_EQ(FramePathOf("/data/CAL/bpm"), "/data/CAL/bpm.raw");
    EXPECT_EQ(FramePathOf("/data/CAL/bpm.raw"), "/data/CAL/bpm.raw");
    EXPECT_EQ(FramePathOf("/data/v1.2/bpm"), "/data/v1.2/bpm.raw");
    EXPECT_EQ(FramePathOf("/data/CAL/map.bin"), "/data/CAL/map.bin");
}

// The fixture uses a 4x3 frame: 12 samples, or 24 bytes. frame1 is set to "one" with no extension,
// while the tests write "one.raw", so a run must resolve the typed name.
class FrameOperationFiles : public testing::Test {
protected:
    static constexpr int W = 4, H = 3;
    void SetUp() override
    {
        ASSERT_TRUE(dir.Ok());
        request.frame1 = dir.File("one");
        request.frame2 = dir.File("two.raw");
        request.result = dir.File("result.raw");
        request.width = W;
        request.height = H;
    }
    TempDir dir;
    Log log;
    // Constructed with the fixture, it answers and records every message box for the whole test,
    // so no box can block. Its Texts() being empty proves that nothing was shown.
    BoxRecorder boxes;
    FrameOperationRequest request;
};

// Pixel 1 keeps F1's 8 and ignores F2's 3. Pixel 5 takes F2's -2 because F1 is 0 there.
TEST_F(FrameOperationFiles, GenerateWritesTheResult)
{
    std::vector<std::int16_t> f1(W * H, 0), f2(W * H, 0);
    f1[1] = 8;
    f2[1] = 3;
    f2[5] = -2;
    WriteFrame(dir.File("one.raw"), f1);
    WriteFrame(dir.File("two.raw"), f2);
    request.op = FrameOperation::MergeOr;
    ASSERT_TRUE(RunFrameOperation(log, request));
    std::vector<std::int16_t> expected(W * H, 0);
    expected[1] = 8;
    expected[5] = -2;
    EXPECT_EQ(ReadFrame(dir.File("result.raw"), W * H), expected);
    EXPECT_TRUE(boxes.Texts().empty());

    // Add Const needs no frame #2 at all.
    request.frame2 = dir.File("missing.raw");
    // frame2 now names a file that does not exist; AddConst must still succeed, and pixel 1
    // becomes 8+1=9.
    request.op = FrameOperation::AddConst;
    request.constant = 1;
    ASSERT_TRUE(RunFrameOperation(log, request));
    EXPECT_EQ(ReadFrame(dir.File("result.raw"), W * H)[1], 9);
}

// result.raw is filled with text first, so any write to it would be detected. The expected size is
// 24 bytes; the short case (11 samples) gives 22 and the long case (13 samples) gives 26.
TEST_F(FrameOperationFiles, AWrongOrMissingInputLeavesTheResultUntouched)
{
    WriteFrame(dir.File("one.raw"), std::vector<std::int16_t>(W * H, 1));
    WriteText(dir.File("result.raw"), "old result");
    struct Case {
        const char* what;
        std::vector<std::int16_t> second;  // empty: no file
        std::string report;
    };
    const Case cases[] = {
        {"short", std::vector<std::int16_t>(W * H - 1, 1),
         "size of " + dir.File("two.raw") + " (22 instead 24)"},
        {"long", std::vector<std::int16_t>(W * H + 1, 1), "size of " + dir.File("two.raw") + " (26 instead 24)"},
        {"missing", {}, "can't open " + dir.File("two.raw")},
    };
    for (const Case& c : cases) {
        // Deletes the previous case's file, so the "missing" case really has no second frame.
        std::remove(dir.File("two.raw").c_str());
        if (!c.second.empty()) WriteFrame(dir.File("two.raw"), c.second);
        // A fresh recorder per case replaces the fixture's handler and restores it on destruction.
        // That makes the count of exactly one box apply to this case alone.
        BoxRecorder recorder;
        request.op = FrameOperation::DifferenceArithmetic;
        EXPECT_FALSE(RunFrameOperation(log, request)) << c.what;
        EXPECT_EQ(ReadText(dir.File("result.raw")), "old result") << c.what;
        const auto texts = recorder.Texts();
        ASSERT_EQ(texts.size(), 1u) << c.what;
        // rfind with position 0 tests for a prefix: the box text must begin with "ERR: " followed
        // by the expected report.
        EXPECT_EQ(texts[0].rfind("ERR: " + c.report, 0), 0u) << c.what << ": " << texts[0];
    }
}

// 65535x65535 samples at 2 bytes each are 8589672450 bytes. The frame must stay empty, showing
// that the 24-byte file is rejected before any buffer of that size is sized.
TEST_F(FrameOperationFiles, AHugeFrameSizeCostsNoMemoryBeforeTheSizeCheck)
{
    WriteFrame(dir.File("one.raw"), std::vector<std::int16_t>(W * H, 1));
    std::vector<std::int16_t> frame;
    EXPECT_FALSE(ReadWholeFrame(log, dir.File("one.raw"), 65535, 65535, frame, true));
    EXPECT_TRUE(frame.empty());
    const auto texts = boxes.Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("size of " + dir.File("one.raw") + " (24 instead 8589672450)"), std::string::npos)
        << texts[0];
}

// A "RESULT.RAW" already exists when the result is set to "result.raw". The run writes into the
// existing name: six copied samples appear there, and no lower-case file is created.
TEST_F(FrameOperationFiles, TheResultReplacesAFileOfTheSameNameInAnotherCase)
{
    WriteFrame(dir.File("one.raw"), std::vector<std::int16_t>(W * H, 6));
    WriteText(dir.File("RESULT.RAW"), "old");
    request.op = FrameOperation::AddConst;
    request.constant = 0;
    ASSERT_TRUE(RunFrameOperation(log, request));
    EXPECT_EQ(ReadFrame(dir.File("RESULT.RAW"), W * H), std::vector<std::int16_t>(W * H, 6));
    EXPECT_FALSE(platform::FileExists(dir.File("result.raw")));
}

}  // namespace
}  // namespace kordex::service_ui
