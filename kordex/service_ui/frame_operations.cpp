// Frame operations: the pixel rules, the texts of the dialog and "Generate".
#include "service_ui/frame_operations.h"

#include <cstdlib>
#include <vector>

#include "frame/frame_geometry.h"
#include "frame/log.h"
#include "platform/exact_math.h"
#include "platform/text.h"
#include "service_ui/frame_file_io.h"

namespace kordex::service_ui {
namespace {

// Pairs a radio button's label with its formula text. kTexts is indexed by the enum's value, so
// its rows must keep the order 0..3 of FrameOperation.
struct OperationText {
    const char* label;
    const char* formula;
};

constexpr OperationText kTexts[kFrameOperationCount] = {
    {"Merge logic OR", "if F1<>0\tthen Result := F1\r\n\telse Result := F2"},
    {"Difference logical (XOR)", "if F1=F2\tthen Result := 0\r\n\telse Result := max(F1,F2)"},
    {"Difference arithmetic", "Result := F1-F2"},
    {"Add Const", "Result := F1+Const"},
};

// The larger in magnitude, f1 on a tie; int, so -32768 has its magnitude.
std::int16_t LargerMagnitude(std::int16_t f1, std::int16_t f2)
{
    // Example: f1=5 and f2=-7 give -7; f1=-5 and f2=5 are a tie and give -5.
    return std::abs(static_cast<int>(f2)) > std::abs(static_cast<int>(f1)) ? f2 : f1;
}

}  // namespace

FrameOperation FrameOperationOfCode(int code)
{
    // Example: a stored code of 7 or -1 becomes MergeOr, so the kTexts lookups below always get an
    // index from 0 to 3.
    return code >= 0 && code < kFrameOperationCount ? static_cast<FrameOperation>(code) : FrameOperation::MergeOr;
}

const char* FrameOperationLabel(FrameOperation op)
{
    // op must be one of the four enumerators, as FrameOperationOfCode returns for any code.
    return kTexts[static_cast<int>(op)].label;
}

const char* FrameOperationFormula(FrameOperation op)
{
    return kTexts[static_cast<int>(op)].formula;
}

bool UsesSecondFrame(FrameOperation op)
{
    return op != FrameOperation::AddConst;
}

std::int16_t CombinePixels(FrameOperation op, std::int16_t f1, std::int16_t f2, int constant)
{
    switch (op) {
    case FrameOperation::MergeOr: return f1 != 0 ? f1 : f2;
    // Example: f1=3 and f2=-9 give -9; f1=f2=4 gives 0.
    case FrameOperation::DifferenceXor: return f1 == f2 ? std::int16_t{0} : LargerMagnitude(f1, f2);
    // The difference is formed in 64 bits and then wrapped to 16, so 32767 - (-1) = 32768 becomes
    // -32768.
    case FrameOperation::DifferenceArithmetic: return platform::Wrap16(static_cast<std::int64_t>(f1) - f2);
    // constant is a full int, so 32767 + 1 also wraps to -32768.
    case FrameOperation::AddConst: return platform::Wrap16(static_cast<std::int64_t>(f1) + constant);
    }
    // Reached only for a value outside the four enumerators; f1 then passes through unchanged.
    return f1;
}

void CombineFrames(FrameOperation op, const std::int16_t* f1, const std::int16_t* f2, int constant,
                   std::int16_t* result, std::size_t count)
{
    // For Add Const, f2 is never dereferenced, so the caller may pass null; each pixel gets 0 as
    // its unused second value.
    if (!UsesSecondFrame(op)) {
        for (std::size_t i = 0; i < count; ++i) result[i] = CombinePixels(op, f1[i], 0, constant);
        return;
    }
    // Each pixel reads f1[i] and f2[i] before writing result[i], which is why result may alias
    // either input.
    for (std::size_t i = 0; i < count; ++i) result[i] = CombinePixels(op, f1[i], f2[i], constant);
}

std::string FrameOperationsCaption(int width, int height, const FrameGeometry& geometry)
{
    // Example: with a 2048x2048 full frame, a 2048x2048 request says "frames" and a 512x512
    // request says "images".
    const bool fullFrame = width == geometry.frameWidth && height == geometry.frameHeight;
    return fullFrame ? platform::Format("Auxiliary operations with frames %dx%d", width, height)
                     : platform::Format("Auxiliary operations with images %dx%d", width, height);
}

bool RunFrameOperation(Log& log, const FrameOperationRequest& request)
{
    std::vector<std::int16_t> f1;
    std::vector<std::int16_t> f2;
    // Both reads come before the write. A failure of frame #1 skips frame #2 and leaves the result
    // file as it was.
    if (!ReadWholeFrame(log, FramePathOf(request.frame1), request.width, request.height, f1, true)) return false;
    if (UsesSecondFrame(request.op) &&
        !ReadWholeFrame(log, FramePathOf(request.frame2), request.width, request.height, f2, true))
        return false;
    // The result overwrites f1 in place. f2 is empty when frame #2 was not read, so null is passed
    // in that case.
    CombineFrames(request.op, f1.data(), f2.empty() ? nullptr : f2.data(), request.constant, f1.data(), f1.size());
    return WriteWholeFrame(log, FramePathOf(request.result), f1, true);
}

}  // namespace kordex::service_ui
