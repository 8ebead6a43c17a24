// The virtual sensor. Reads complete by the clock, not by a thread: each
// read has the time its last byte would have crossed the wire, and a poll
// after that time copies the bytes into the page. So pacing costs nothing
// and a stalled or cancelled read simply never completes.
#include "acquisition/virtual_sensor/virtual_sensor.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "acquisition/device_discovery.h"
#include "acquisition/readout/stream_writer.h"
#include "acquisition/readout/transport_dump.h"
#include "acquisition/vendor_requests.h"
#include "frame/log.h"
#include "platform/text.h"

namespace kordex {
namespace {

// The byte the odd-bytes setting appends to its page.
constexpr std::uint8_t kStrayByte = 0x5A;

}  // namespace

// Nothing is simulated yet; the sensor model is built on the first frame.
VirtualSensor::VirtualSensor(const VirtualSensorSettings& settings, int width, int height, Log* log)
    : s_(settings), width_(width), height_(height), log_(log)
{
}

VirtualSensor::~VirtualSensor()
{
    Close();
}

std::string VirtualSensor::DevicePath() const
{
    // A configured path replaces the built one, whose product id part is four hex digits, e.g.
    // "PID_1234".
    if (!s_.devicePath.empty()) return s_.devicePath;
    return platform::Format("usb#VID_%04X&PID_%04X#001-1", kSensorVendorId, static_cast<unsigned>(s_.productId));
}

bool VirtualSensor::Enumerate(std::vector<DeviceInterface>* interfaces)
{
    interfaces->clear();
    // Fault "no_driver" makes enumeration fail; "missing" succeeds with nothing listed.
    if (s_.fault == "no_driver") return false;
    if (s_.fault == "missing") return true;
    // Other devices come first, so the sensor's index equals otherDevices, e.g. 2 other devices
    // put it at index 2.
    for (int i = 0; i < s_.otherDevices; ++i)
        interfaces->push_back({true, platform::Format("usb#VID_046D&PID_C5%02X#001-%d", 0x20 + i, i + 2)});
    sensorIndex_ = static_cast<int>(interfaces->size());
    // With fault "unreadable" the sensor is listed without a path, but Open still accepts its
    // index.
    interfaces->push_back({s_.fault != "unreadable", s_.fault == "unreadable" ? std::string() : DevicePath()});
    return true;
}

bool VirtualSensor::Open(int index, std::string* why)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (index != sensorIndex_) {
        if (why) *why = "virtual sensor: not a sensor";
        return false;
    }
    if (s_.fault == "busy") {
        if (why) *why = "virtual sensor: device is busy (Fault=busy)";
        return false;
    }
    // Each open restarts the configuration sequence, so the whole request order must be sent again
    // before a frame can start.
    open_ = true;
    sequence_ = Sequence::Idle;
    configured_ = false;
    darkArmed_ = false;
    return true;
}

bool VirtualSensor::IsOpen() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return open_;
}

// Models the required request order: reset, select step, a voltage code, reset again (which
// latches), power, apply; only then may a start request arm a frame. A request out of order fails
// and leaves the sequence as it was, except a reset, which restarts it.
bool VirtualSensor::Answer(std::uint8_t request, std::uint16_t value)
{
    // failRequest makes one chosen request code fail every time.
    if (static_cast<int>(request) == s_.failRequest) return false;
    switch (request) {
    case kRequestReset:
        sequence_ = sequence_ == Sequence::CodeSet ? Sequence::Latched : Sequence::Reset;
        return true;
    case kRequestSelectStep:
        if (sequence_ != Sequence::Reset || (value & 0xFF00) != kSelectStepBase) return false;
        sequence_ = Sequence::StepSelected;
        return true;
    case kRequestPower:
        if (sequence_ != Sequence::Latched) return false;
        sequence_ = Sequence::Powered;
        return true;
    case kRequestApply:
        if (sequence_ != Sequence::Powered) return false;
        sequence_ = Sequence::Idle;
        configured_ = true;
        return true;
    case kRequestStartDark:
    case kRequestStartBright:
        if (!configured_) return false;
        // The last start request decides whether the next frame is dark; StartFrame consumes it.
        darkArmed_ = request == kRequestStartDark;
        return true;
    default:
        if (IsVoltageCode(request)) {
            if (sequence_ != Sequence::StepSelected) return false;
            sequence_ = Sequence::CodeSet;
            return true;
        }
        return false;
    }
}

namespace {

// Shared by every instance in the process; the first frame is number 1.
unsigned NextFrameNumber()
{
    static std::atomic<unsigned> counter{0};
    return ++counter;
}

}  // namespace

bool VirtualSensor::VendorRequest(std::uint8_t request, std::uint16_t value, std::uint16_t)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Answer runs under this lock.
    return open_ && Answer(request, value);
}

void VirtualSensor::StartFrame()
{
    bool dark = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Cleared, so a frame with no fresh start request is an X-ray frame.
        dark = darkArmed_;
        darkArmed_ = false;
        // Numbered across connections: each frame of the process draws new
        // noise, as a real sensor's would, so averaging and calibration are
        // measured honestly.
        frameNumber_ = NextFrameNumber();
    }
    const Placement placement{width_, height_, s_.descramble, false};
    std::vector<std::uint8_t> stream;
    std::string what;
    if (!s_.replayDir.empty()) {
        // A replay delivers the recorded pages unchanged; of the stream faults only the stall
        // applies to it.
        reads_ = ReadTransportDump(s_.replayDir);
        what = platform::Format("replay of %d pages from %s", static_cast<int>(reads_.size()), s_.replayDir.c_str());
    } else {
        if (!model_) model_ = std::make_unique<SensorModel>(width_, height_, s_);
        const std::vector<std::uint16_t> samples = model_->Frame(!dark, frameNumber_);
        StreamOptions options;
        options.missingLines = s_.missingLines;
        // With run-on no end marker is written, and the stream is padded to fill every queued
        // page.
        options.endMarker = s_.endMarker && !s_.runOn;
        stream = WriteTransportStream(samples.data(), placement, options);
        what = dark ? "simulated dark frame" : "simulated X-ray frame";
        if (s_.runOn) {
            // Pixel words run on through every queued read.
            const std::size_t total = static_cast<std::size_t>(block_->pageCount) * kPageBytes;
            while (stream.size() < total) stream.push_back(static_cast<std::uint8_t>(stream.size() % 2 == 0 ? 0x23 : 0x01));
        }
        // Each read gets at most kPageBytes bytes; the fault below reshapes them.
        reads_ = SplitIntoPages(stream);
        if (s_.oddBytesAtPage >= 0 && s_.oddBytesAtPage < static_cast<int>(reads_.size())) {
            // That read carries one stray byte after a whole number of words;
            // the words it displaces move to the next read.
            std::vector<std::vector<std::uint8_t>> shifted;
            std::vector<std::uint8_t> rest;
            for (std::size_t r = 0; r < reads_.size(); ++r) {
                std::vector<std::uint8_t> bytes = rest;
                bytes.insert(bytes.end(), reads_[r].begin(), reads_[r].end());
                rest.clear();
                if (static_cast<int>(r) == s_.oddBytesAtPage && bytes.size() >= 2) {
                    // The chosen read keeps at most kPageBytes - 2 bytes of words plus the stray
                    // byte, so a full page ends one byte short and its last 2 bytes move on.
                    const std::size_t keep = std::min<std::size_t>(bytes.size(), kPageBytes - 2);
                    rest.assign(bytes.begin() + static_cast<std::ptrdiff_t>(keep), bytes.end());
                    bytes.resize(keep);
                    bytes.push_back(kStrayByte);
                } else if (bytes.size() > static_cast<std::size_t>(kPageBytes)) {
                    rest.assign(bytes.begin() + kPageBytes, bytes.end());
                    bytes.resize(kPageBytes);
                }
                shifted.push_back(std::move(bytes));
            }
            if (!rest.empty()) shifted.push_back(std::move(rest));
            reads_ = std::move(shifted);
        }
    }
    // Stall: reads beyond stallAfterPages are dropped, so those pages stay pending for ever.
    if (s_.stallAfterPages >= 0 && s_.stallAfterPages < static_cast<int>(reads_.size()))
        reads_.resize(static_cast<std::size_t>(s_.stallAfterPages));

    const Clock::time_point start =
        Clock::now() + (dark ? Clock::duration::zero() : std::chrono::milliseconds(s_.shotDelayMs));
    const double bytesPerMicrosecond = s_.streamMBps;  // 1 MB/s = 1 byte/us
    readyAt_.clear();
    double sent = 0.0;
    for (const auto& read : reads_) {
        sent += static_cast<double>(read.size());
        // Ready times are cumulative: at 10 MB/s, full pages of 65,536 bytes become ready about
        // 6.55 ms apart.
        readyAt_.push_back(start + std::chrono::microseconds(static_cast<std::int64_t>(sent / bytesPerMicrosecond)));
    }
    delivered_.assign(reads_.size(), 0);
    if (log_) log_->Plain(platform::Format("WRN: virtual sensor: %s, not a patient image", what.c_str()));
}

ReadState VirtualSensor::QueueRead(const std::shared_ptr<PageBlock>& block, int page)
{
    if (!IsOpen()) return ReadState::Failed;
    // Page 0 starts the frame; the other pages only wait for their time.
    if (page == 0) {
        block_ = block;
        StartFrame();
    }
    return ReadState::Pending;
}

ReadState VirtualSensor::PollRead(int page, std::string* why)
{
    if (!IsOpen()) {
        if (why) *why = "virtual sensor closed";
        return ReadState::Failed;
    }
    const std::size_t p = static_cast<std::size_t>(page);
    // A page with no read (past a stall, or before page 0 started a frame) stays pending rather
    // than failing.
    if (!block_ || page < 0 || page >= block_->pageCount || p >= reads_.size()) return ReadState::Pending;
    if (delivered_[p]) return ReadState::Complete;
    if (Clock::now() < readyAt_[p]) return ReadState::Pending;
    const std::vector<std::uint8_t>& bytes = reads_[p];
    // A read longer than a page is cut to kPageBytes.
    const std::size_t count = std::min(bytes.size(), static_cast<std::size_t>(kPageBytes));
    std::memcpy(block_->Page(page), bytes.data(), count);
    block_->byteCounts[p] = static_cast<int>(count);
    delivered_[p] = 1;
    return ReadState::Complete;
}

void VirtualSensor::CancelReads()
{
    // All frame state is dropped, so cancelled reads simply never complete and the next page 0
    // starts over.
    block_.reset();
    reads_.clear();
    readyAt_.clear();
    delivered_.clear();
}

void VirtualSensor::Close()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The model is kept; from now on polls fail and queued reads are refused.
    open_ = false;
}

}  // namespace kordex
