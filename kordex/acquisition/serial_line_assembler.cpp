// Line assembly and escape removal of the serial console.
//
// The line lives in a ring of 511 characters, so dropping the oldest
// character of a full line costs nothing however long the device goes on
// without a line end. The prompt check looks at the ring's last characters
// after every byte; the escape removal runs once per complete line.
#include "acquisition/serial_line_assembler.h"

namespace kordex {
namespace {

constexpr char kEscape = 27;
constexpr std::string_view kPrompts[] = {"LOGIN:", "PASSWORD:"};

char UpperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

void SerialLineAssembler::Feed(std::string_view bytes, const LineSink& sink)
{
    for (const char c : bytes) {
        if (c == '\r' || c == '\n') {
            if (size_ > 0) Complete(sink);
            continue;
        }
        Push(c);
        if (EndsWithPrompt()) Complete(sink);
    }
}

std::string SerialLineAssembler::Pending() const
{
    std::string line(size_, '\0');
    for (std::size_t i = 0; i < size_; ++i) line[i] = At(i);
    return line;
}

void SerialLineAssembler::Push(char c)
{
    if (size_ == kLineCapacity) {
        ring_[oldest_] = c;
        oldest_ = (oldest_ + 1) % kLineCapacity;
        return;
    }
    ring_[(oldest_ + size_) % kLineCapacity] = c;
    ++size_;
}

char SerialLineAssembler::At(std::size_t index) const
{
    return ring_[(oldest_ + index) % kLineCapacity];
}

bool SerialLineAssembler::EndsWithNoCase(std::string_view tail) const
{
    if (size_ < tail.size()) return false;
    const std::size_t start = size_ - tail.size();
    for (std::size_t i = 0; i < tail.size(); ++i)
        if (UpperAscii(At(start + i)) != tail[i]) return false;
    return true;
}

bool SerialLineAssembler::EndsWithPrompt() const
{
    for (const std::string_view prompt : kPrompts)
        if (EndsWithNoCase(prompt)) return true;
    return false;
}

void SerialLineAssembler::Complete(const LineSink& sink)
{
    const std::string line = RemoveEscapeSequences(Pending());
    oldest_ = 0;
    size_ = 0;
    sink(line);
}

std::string RemoveEscapeSequences(std::string_view text)
{
    enum class State { Text, Escape, Bracket };
    State state = State::Text;
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (state) {
        case State::Text:
            if (c == kEscape)
                state = State::Escape;
            else if (c != '\0')
                out += c;
            break;
        case State::Escape:
            if (c == '[') {
                state = State::Bracket;
            } else if (c != kEscape) {
                if (c != '\0') out += c;
                state = State::Text;
            }
            break;
        case State::Bracket:
            if (c == 'm') state = State::Text;
            break;
        }
    }
    return out;
}

std::string ReceivedLogLine(std::string_view line)
{
    return "<" + std::string(line.substr(0, kReceivedTextLimit));
}

}  // namespace kordex
