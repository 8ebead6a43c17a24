// Frame operations: two raw frames combined pixel by pixel into a third,
// mainly to merge or compare bad-pixel maps, or one frame shifted by a
// constant. Samples are signed 16-bit values; sums and differences wrap to
// 16 bits (the low 16 bits taken as a signed value).
//
//   0 "Merge logic OR"            F1 where F1 is not 0, else F2
//   1 "Difference logical (XOR)"  0 where F1 = F2, else the one of larger
//                                 magnitude (F1 when both are as large)
//   2 "Difference arithmetic"     F1 - F2, wrapped
//   3 "Add Const"                 F1 + constant, wrapped (no frame #2)
//
// Thread: any; RunFrameOperation reports through the log (and its boxes)
// and so belongs to the thread that may show boxes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kordex {
class Log;
struct FrameGeometry;
}

namespace kordex::service_ui {

enum class FrameOperation { MergeOr = 0, DifferenceXor = 1, DifferenceArithmetic = 2, AddConst = 3 };
inline constexpr int kFrameOperationCount = 4;

// The operation of an op-code; a code outside 0..3 is "Merge logic OR".
FrameOperation FrameOperationOfCode(int code);

// The radio button's text and the formula text shown for an operation.
const char* FrameOperationLabel(FrameOperation op);
const char* FrameOperationFormula(FrameOperation op);

// True when the operation reads frame #2 (all but "Add Const").
bool UsesSecondFrame(FrameOperation op);

// One result pixel.
std::int16_t CombinePixels(FrameOperation op, std::int16_t f1, std::int16_t f2, int constant);

// count result pixels from f1 and f2 (f2 is not read, and may be null, for
// "Add Const"). result may be f1 or f2.
void CombineFrames(FrameOperation op, const std::int16_t* f1, const std::int16_t* f2, int constant,
                   std::int16_t* result, std::size_t count);

// The dialog's caption: "Auxiliary operations with frames %dx%d" when
// width x height is the full frame size, else "Auxiliary operations with
// images %dx%d".
std::string FrameOperationsCaption(int width, int height, const FrameGeometry& geometry);

struct FrameOperationRequest {
    std::string frame1;   // typed paths (FramePathOf)
    std::string frame2;
    std::string result;
    FrameOperation op = FrameOperation::MergeOr;
    int constant = 0;
    int width = 0;
    int height = 0;
};

// "Generate": reads frame #1 (and #2 unless "Add Const"), combines them and
// writes the result (replacing the file as a whole, never half-written). A
// failed read stops before anything is written, so the result file stays as
// it was. Failures are reported through log with error boxes. True when the
// result was written.
bool RunFrameOperation(Log& log, const FrameOperationRequest& request);

}  // namespace kordex::service_ui
