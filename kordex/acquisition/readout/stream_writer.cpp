// Writing a transport stream. The placement decides which frame sample each
// stream word carries, so a written stream parses back to the frame it was
// made from.
#include "acquisition/readout/stream_writer.h"

#include <algorithm>

namespace kordex {
namespace {

void Put(std::vector<std::uint8_t>& out, std::uint16_t word)
{
    // The low byte comes first, matching WordAt's bytes[2i] | bytes[2i+1] << 8.
    out.push_back(static_cast<std::uint8_t>(word & 0xFF));
    out.push_back(static_cast<std::uint8_t>(word >> 8));
}

}  // namespace

std::vector<std::uint8_t> WriteTransportStream(const std::uint16_t* samples, const Placement& p,
                                               const StreamOptions& options)
{
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(ExpectedWords(p.width, p.height)) * 2);
    for (int line = 0; line < p.height; ++line) {
        // A missing line loses its SOL, its pixels and its EOL alike.
        if (options.missingLines.count(line) != 0) continue;
        // Only the low 12 bits of the line number are sent, so lines of 4096 and above wrap.
        Put(out, static_cast<std::uint16_t>(0xA000 | (line & 0x0FFF)));
        for (int c = 0; c < p.width; ++c) {
            int row = 0, col = 0;
            std::uint16_t value = 0;
            // PlacePixel rejects the dropped last column of an odd-width interleaved row, which
            // then carries 0.
            if (PlacePixel(p, line, c, &row, &col))
                value = samples[static_cast<std::size_t>(row) * p.width + col] & 0x0FFF;
            Put(out, value);
        }
        Put(out, static_cast<std::uint16_t>(0xE000 | (line & 0x0FFF)));
    }
    if (options.endMarker) {
        // The parser's EndOfFrame needs exactly 0xFFFF after an SOL was seen.
        Put(out, 0xFFFF);
        Put(out, 0xFFFF);
    }
    return out;
}

std::vector<std::vector<std::uint8_t>> SplitIntoPages(const std::vector<std::uint8_t>& stream)
{
    std::vector<std::vector<std::uint8_t>> pages;
    // Only the last page can be short. For example, 150,000 bytes split into 65,536, 65,536 and
    // 18,928.
    for (std::size_t at = 0; at < stream.size(); at += kPageBytes) {
        const std::size_t end = std::min(stream.size(), at + static_cast<std::size_t>(kPageBytes));
        pages.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(at),
                           stream.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return pages;
}

}  // namespace kordex
