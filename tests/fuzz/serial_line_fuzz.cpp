// Fuzzes the serial console's line assembly and escape removal with whatever
// a device may send: the first byte chooses how the input is cut into reads
// (1 to 256 bytes each), the rest is the received stream.
//
// Every line must be at most 511 characters without carriage return, line
// feed, escape or NUL; its log line at most 255 characters; the line being
// assembled never longer than 511; and the lines must not depend on how the
// stream was cut into reads (compared with one read of the whole stream).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "acquisition/serial_line_assembler.h"

namespace {

void CheckLine(std::string_view line)
{
    if (line.size() > kordex::SerialLineAssembler::kLineCapacity) __builtin_trap();
    if (line.find_first_of(std::string_view("\r\n\x1b\0", 4)) != std::string_view::npos) __builtin_trap();
    if (kordex::ReceivedLogLine(line).size() > kordex::kReceivedTextLimit + 1) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const std::size_t readSize = 1 + data[0];
    const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);

    std::vector<std::string> chunked;
    kordex::SerialLineAssembler assembler;
    const kordex::SerialLineAssembler::LineSink keep = [&chunked](std::string_view line) {
        CheckLine(line);
        chunked.emplace_back(line);
    };
    for (std::size_t at = 0; at < stream.size(); at += readSize) {
        assembler.Feed(stream.substr(at, readSize), keep);
        if (assembler.Pending().size() > kordex::SerialLineAssembler::kLineCapacity) __builtin_trap();
    }

    std::vector<std::string> whole;
    kordex::SerialLineAssembler once;
    once.Feed(stream, [&whole](std::string_view line) { whole.emplace_back(line); });
    if (whole != chunked || once.Pending() != assembler.Pending()) __builtin_trap();
    return 0;
}
