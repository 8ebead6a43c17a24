// The local mean of a frame: nearest-inner fill, then the separable running
// box mean. The two passes go through a second buffer allocated before
// them, because BoxMean1D never reads and writes one line in place.
#include "calibration/set/local_mean.h"

#include <algorithm>

#include "frame/box_mean.h"
#include "calibration/set/trimmed_mode.h"
#include "frame/parallel_rows.h"

namespace kordex {

// Each output pixel depends on inner-region frame pixels, the outline mask and the region's
// trimmed mode; no frame pixel outside the inner region is ever read.
std::vector<std::int16_t> LocalMean(const std::int16_t* frame, int width, int height, const InnerRegion& region,
                                    const std::int16_t* outlineMask, int radius, int threads)
{
    // Counted in size_t, so a large width x height does not overflow int.
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // Inclusive inner-region bounds: height 1000 with a bottom margin of 10 gives lastRow 989. The
    // clamps below need firstRow <= lastRow and firstColumn <= lastColumn.
    const int firstRow = region.top, lastRow = height - region.bottom - 1;
    const int firstColumn = region.left, lastColumn = width - region.right - 1;
    TrimmedModeScratch scratch;
    const int m = TrimmedModeOfRegion(frame, width, firstColumn, firstRow, lastColumn, lastRow, scratch);

    // Zero start: without a mask every pixel stays 0 and is filled from the frame below. mean is
    // the row pass's input and later the column pass's output.
    std::vector<std::int16_t> mean(pixels, 0);
    std::vector<std::int16_t> rows(pixels);
    const std::int16_t level = static_cast<std::int16_t>(m);
    ParallelRows(threads, 0, height - 1, [&](const RowBand& band) {
        for (int y = band.firstRow; y <= band.lastRow; ++y) {
            const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(y) * width;
            // Rows outside the region read the nearest inner row: y 2 with a top margin of 5 reads
            // row 5.
            const std::int16_t* source = frame + static_cast<std::ptrdiff_t>(std::clamp(y, firstRow, lastRow)) * width;
            std::int16_t* out = mean.data() + at;
            if (outlineMask) {
                const std::int16_t* mask = outlineMask + at;
                for (int x = 0; x < width; ++x) out[x] = mask[x] == 1 ? level : std::int16_t{0};
            }
            for (int x = 0; x < width; ++x)
                if (out[x] == 0) out[x] = source[std::clamp(x, firstColumn, lastColumn)];
            BoxMean1D(out, rows.data() + at, width, 1, radius);
        }
    });
    // Column numbers go through the row-band split, and stride width walks down a column. Each
    // column reads rows written by every band of the row pass.
    ParallelRows(threads, 0, width - 1, [&](const RowBand& band) {
        for (int x = band.firstRow; x <= band.lastRow; ++x) BoxMean1D(rows.data() + x, mean.data() + x, height, width, radius);
    });
    return mean;
}

}  // namespace kordex
