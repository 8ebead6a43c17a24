// The serial console's line assembly: turns the bytes the device sends into
// the lines the log shows.
//
// Every byte that is neither carriage return nor line feed joins the line
// being assembled, which holds at most 511 characters: when it is full, the
// oldest character is dropped for the new one. A line is complete at a
// carriage return or line feed (an empty line is no line, so "\r\n" ends one
// line), or as soon as it ends with one of the prompts that the device sends
// without a line end, "LOGIN:" and "PASSWORD:" (compared without regard to
// case). A complete line is cleaned of terminal escape sequences and handed
// over; the next byte starts a new line.
//
// Escape removal: an escape character (27) starts a sequence. When the next
// character is '[', the sequence runs up to and including the next 'm' (the
// colour and attribute settings a console sends); any other character right
// after the escape stays in the text and ends the sequence. An escape right
// after an escape starts the sequence anew, so no escape character is ever
// left in a line. NUL bytes (the fill characters of old terminals) are
// dropped as well. Everything else, binary bytes included, is kept as it came.
//
// The cleaning runs on the complete line, so an escape sequence split across
// two reads of the port is removed like any other.
//
// Memory is fixed: the assembler never holds more than one line of 511
// characters, whatever the device sends.
//
// Not thread-safe: one assembler belongs to the reader thread that feeds it.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace kordex {

class SerialLineAssembler {
public:
    // Characters of the line being assembled, at most.
    static constexpr std::size_t kLineCapacity = 511;

    // Called with each complete line, escape sequences removed (at most
    // kLineCapacity characters, no carriage return, line feed, escape or NUL).
    using LineSink = std::function<void(std::string_view line)>;

    // Takes received bytes in any chunking; calls sink for every line they
    // complete, in order.
    void Feed(std::string_view bytes, const LineSink& sink);

    // The characters of the line being assembled, oldest first, as received.
    std::string Pending() const;

private:
    void Push(char c);
    char At(std::size_t index) const;
    bool EndsWithPrompt() const;
    bool EndsWithNoCase(std::string_view tail) const;
    void Complete(const LineSink& sink);

    std::array<char, kLineCapacity> ring_{};
    std::size_t oldest_ = 0;  // ring index of the oldest character
    std::size_t size_ = 0;
};

// text without its escape sequences and NUL bytes (the rules above).
std::string RemoveEscapeSequences(std::string_view text);

// Characters of a received line the log shows, at most.
inline constexpr std::size_t kReceivedTextLimit = 254;

// The log line of a received line: "<" and at most kReceivedTextLimit
// characters of it.
std::string ReceivedLogLine(std::string_view line);

}  // namespace kordex
