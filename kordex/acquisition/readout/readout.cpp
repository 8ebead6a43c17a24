// The read-out thread. The order of its steps is the device protocol:
// queue, fill with 0x8000, start report, pages in order, dump, cancel,
// final report, quiet period, closing requests.
#include "acquisition/readout/readout.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "acquisition/acquisition_session.h"
#include "acquisition/sensor_link.h"
#include "acquisition/time_constants.h"
#include "acquisition/readout/transport_dump.h"
#include "acquisition/readout/transport_stream.h"
#include "acquisition/vendor_requests.h"
#include "frame/caller_buffer.h"
#include "frame/library.h"
#include "frame/worker_thread.h"
#include "platform/system_error.h"
#include "platform/text.h"

namespace kordex {
namespace {

// Reported as an error when RunReadout finds the page block already claimed by another read-out.
constexpr const char* kSimultaneousText = "Internal error. Simultaneous acquisition are not supported";
// As a 16-bit value this is -32768. The parser only stores (word & 0x0FFF), possibly XORed with
// 0x0FFF, so every stored pixel lies in 0..4095 and a pixel still equal to this fill was never
// delivered.
constexpr std::int16_t kMissingPixel = static_cast<std::int16_t>(0x8000);
constexpr int kAboveNormalPriority = -5;

void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The "WRN: " line of a delivered frame that is not whole: pixels never
// delivered (0x8000 left from the fill: a lost line or a short line inside
// the frame).
template <class Report>
void ReportUndelivered(const Report& report, const std::vector<std::int16_t>& frame)
{
    // When the caller gave no frame, the local frame is empty, the count is 0 and no warning is
    // issued.
    const auto missing = std::count(frame.begin(), frame.end(), kMissingPixel);
    if (missing > 0)
        report(KX_REPORT_INFO, KX_EVENT_MESSAGE,
               platform::Format("WRN: frame delivered with %lld undelivered pixels", static_cast<long long>(missing)),
               nullptr);
}

// The "WRN: " line of a stream whose line numbers run past the frame height
// (their pixels were dropped): a sensor of another size, or a damaged stream.
template <class Report>
void ReportLinesBeyond(const Report& report, const StreamTracking& t, int height)
{
    const int highest = std::max(t.highestSol, t.highestEol);
    if (highest >= height)
        report(KX_REPORT_INFO, KX_EVENT_MESSAGE,
               platform::Format("WRN: stream lines up to %d exceed the frame height %d", highest, height), nullptr);
}

}  // namespace

namespace {

// The read-out proper, once the page block is this read-out's.
int ReadFrame(const ReadoutJob& job)
{
    AcquisitionSession& session = *job.session;
    AcquisitionConnection& connection = *job.connection;
    CallerBuffer& callerFrame = *connection.frame;
    auto report = [&](int kind, int event, const std::string& text, const FrameProgress* progress = nullptr) {
        session.ReportOn(connection, kind, event, 3, text, progress);
    };
    RequestThreadPriority(kAboveNormalPriority);
    const std::uint64_t startTick = platform::TickCountMs();
    SensorLink& link = *job.link;
    const std::atomic<bool>& stop = *job.stop;

    // The page count is the expected words (height * (width + 2) + 2) rounded up to whole pages,
    // plus two more pages.
    const int pageCount = PageCount(job.width, job.height);
    auto block = std::make_shared<PageBlock>(pageCount);
    std::vector<char> complete(static_cast<std::size_t>(pageCount), 0);
    std::vector<char> failed(static_cast<std::size_t>(pageCount), 0);
    std::uint64_t firstDataTick = 0;
    bool firstData = false;
    int immediate = 0;
    // Every page read is queued before any waiting. A read that completes at once counts as first
    // data, which starts the read time-out even for a bright frame.
    for (int p = 0; p < pageCount; ++p) {
        const ReadState state = link.QueueRead(block, p);
        if (state == ReadState::Complete) {
            complete[static_cast<std::size_t>(p)] = 1;
            ++immediate;
            if (!firstData) {
                firstData = true;
                firstDataTick = platform::TickCountMs();
            }
        } else if (state == ReadState::Failed) {
            failed[static_cast<std::size_t>(p)] = 1;
        }
    }

    const std::size_t pixels = static_cast<std::size_t>(job.width) * static_cast<std::size_t>(job.height);
    // The local frame exists only when the caller supplied one. Writing it whole, still filled
    // with 0x8000, makes every pixel the stream never reaches show as undelivered in the caller's
    // frame too.
    std::vector<std::int16_t> frame(callerFrame.Present() ? pixels : 0, kMissingPixel);
    callerFrame.Write(0, frame.data(), frame.size());

    std::string startText = platform::Format("Acqusition flags=%Xh%s", static_cast<unsigned>(job.flags),
                                             ModelText(job.descramble));
    // This counts the pages still pending after queueing. For example, 32 pages of which 2
    // completed at once gives " (30 overlapped)".
    if (immediate > 0) startText += platform::Format(" (%d overlapped)", pageCount - immediate);
    const FrameProgress started{0, 0};
    report(KX_REPORT_TIMED, KX_EVENT_PROGRESS, startText, &started);

    // With a null frame the parser never gets a row to store into, so it only tracks markers and
    // columns.
    TransportStreamParser parser(Placement{job.width, job.height, job.descramble, job.invert},
                                 frame.empty() ? nullptr : frame.data());
    // Rows touched since the last call are copied from the local frame to the caller's frame.
    // TakeTouchedRows marks the row still in progress again, so a line split across two pages is
    // copied once more when its rest arrives.
    auto handOverRows = [&] {
        parser.TakeTouchedRows([&](int row) {
            const std::size_t first = static_cast<std::size_t>(row) * static_cast<std::size_t>(job.width);
            callerFrame.Write(first, frame.data() + first, static_cast<std::size_t>(job.width));
        });
    };
    std::int64_t words = 0;
    int status = kStreamRunning;
    bool anyPage = false;
    std::uint64_t lastPageTick = 0;
    const std::uint64_t readTimeout = static_cast<std::uint64_t>(ScaledMs(kReadTimeoutMs));
    const std::uint64_t abortQuiet = static_cast<std::uint64_t>(ScaledMs(kAbortQuietMs));
    // A bright frame waits for the X-ray button without limit; a dark frame
    // has nothing to wait for, so its first page counts from the start.
    const bool bright = (job.flags & 1) != 0;
    // firstDataTick stays 0 for a bright frame until data comes, and the time-out test below only
    // counts it once firstData is set.
    if (!bright && !firstData) firstDataTick = startTick;
    const bool timedFromStart = !bright;

    // Pages are parsed strictly in index order, even when a later one finished first. Once the
    // parser leaves kStreamRunning (end marker or parse error), the remaining pages are not
    // parsed.
    for (int p = 0; p < pageCount && status == kStreamRunning; ++p) {
        const std::size_t pi = static_cast<std::size_t>(p);
        std::string why;
        while (!complete[pi] && !failed[pi]) {
            const ReadState state = link.PollRead(p, &why);
            if (state == ReadState::Complete) {
                complete[pi] = 1;
                break;
            }
            if (state == ReadState::Failed) {
                failed[pi] = 1;
                break;
            }
            const std::uint64_t now = platform::TickCountMs();
            // A non-zero session state (abort or error report) or the close's stop flag both count
            // as stopping.
            const bool stopping = session.State() != 0 || stop.load();
            // The time-out runs from the first data, not from the last page. With a 15000 ms
            // limit, a page still pending at firstDataTick + 15001 ends the frame as timed out.
            if ((firstData || timedFromStart) && now - firstDataTick > readTimeout) {
                status = kStreamTimedOut;
                break;
            }
            if (stopping && !anyPage) {
                status = kStreamAborted;
                break;
            }
            if (stopping && now - lastPageTick > abortQuiet) {
                status = kStreamAborted;
                break;
            }
            SleepMs(1);
        }
        if (status != kStreamRunning) break;
        // The status stays kStreamRunning here, so the switch below reaches its default case.
        // Setting the byte count to 0 also ends the debug dump at this page.
        if (failed[pi]) {
            block->byteCounts[pi] = 0;
            if (why.empty()) why = "the read could not be queued";
            report(KX_REPORT_INFO, KX_EVENT_MESSAGE, platform::Format("WRN: Read error at page %d: %s", p, why.c_str()));
            break;
        }

        // The quiet period of an abort and of the closing requests is measured from this tick.
        lastPageTick = platform::TickCountMs();
        anyPage = true;
        if (!firstData) {
            firstData = true;
            firstDataTick = lastPageTick;
        }
        const int bytes = block->byteCounts[pi];
        // bytes / 2 drops an odd trailing byte. For example, 65,535 bytes are parsed as 32,767
        // words.
        if (bytes % 2 != 0)
            report(KX_REPORT_INFO, KX_EVENT_MESSAGE, platform::Format("WRN: Read odd number of bytes %d at page %d", bytes, p));
        words += bytes / 2;
        parser.Parse(block->Page(p), static_cast<std::size_t>(bytes / 2));
        status = parser.Tracking().status;
        handOverRows();

        const StreamTracking& t = parser.Tracking();
        // For example, height 1000 with highestEol 499 gives 500 * 100 / 999 + 0.49999 = 50.55,
        // reported as 50 percent.
        const FrameProgress progress{t.highestEol + 1, ReadoutProgress(t.highestEol, job.height)};
        report(KX_REPORT_INFO, KX_EVENT_DATA, "", &progress);
    }
    // An abort or stop during or after the last page overrides whatever status the parser reached.
    if (session.State() != 0 || stop.load()) status = kStreamAborted;

    // The dump reads the page block, so it has to run before the reads are cancelled and the block
    // is released.
    if (job.debugDump) {
        const int last = WriteTransportDump(session.lib.log, job.homePath, job.width, *block);
        report(KX_REPORT_INFO, KX_EVENT_MESSAGE, platform::Format("Debug dump %d data pages \"Log/$a*.bin\"", last));
    }
    // The flag is cleared only after the reads are cancelled and the block is dropped, so the next
    // frame's RunReadout can never claim a block with reads still outstanding.
    link.CancelReads();
    block.reset();
    session.pageBlockInUse.store(false);

    const StreamTracking& t = parser.Tracking();
    // This runs before the completion report, as the header requires, and is skipped on abort.
    if (status != kStreamAborted) ReportLinesBeyond(report, t, job.height);
    const std::string suffix = platform::Format(" Read %d words SOL=%d", static_cast<int>(words), t.highestSol);
    MessageTable& messages = session.lib.messages;
    switch (status) {
    case kStreamComplete: {
        const FrameProgress delivered{t.highestEol + 1, 255};
        session.lastFrameSimulated.store(link.Simulated());
        ReportUndelivered(report, frame);
        std::string text;
        // Detailed counts replace the timing line when dumping, or when the highest SOL, EOL or
        // column differs from the frame size. For example, height 1000 with highestEol 998 gives
        // the detailed text.
        if (job.debugDump || job.height != t.highestSol + 1 || job.height != t.highestEol + 1 ||
            job.width != t.highestColumn + 1) {
            text = platform::Format("Read %d words (%d data words) SOL=%d EOL=%d COL=%d", static_cast<int>(words),
                                    static_cast<int>(ExpectedWords(job.width, job.height)), t.highestSol,
                                    t.highestEol, t.highestColumn);
        } else {
            const std::uint64_t end = platform::TickCountMs();
            // The first time includes the wait for the X-ray button; the second runs from the
            // first data only.
            text = platform::Format("Acquisition complete in %.2f(%.2f)sec", (end - startTick) / 1000.0,
                                    (end - firstDataTick) / 1000.0);
        }
        report(KX_REPORT_INFO, KX_EVENT_PROGRESS, text, &delivered);
        break;
    }
    case kStreamTimedOut:
        report(KX_REPORT_ERROR, KX_EVENT_MESSAGE, messages.Text(kMsgReadTimeout) + suffix);
        break;
    case kStreamAborted:
        break;  // the abort was reported when it was asked for
    case kStreamPrematureEnd:
        report(KX_REPORT_ERROR, KX_EVENT_MESSAGE, messages.Text(kMsgPrematureEof) + suffix);
        break;
    default:
        // This covers parser error codes and a page read error, which arrives here still as
        // kStreamRunning.
        report(KX_REPORT_ERROR, KX_EVENT_MESSAGE, FormatMessage(&messages, kMsgParsingCode, status) + suffix);
        break;
    }

    // Closing requests go out only after the device sent data, and only once the quiet period
    // since the last page has passed. The wait is polled in 10 ms steps and ends early on stop.
    if (anyPage) {
        const std::uint64_t quiet = abortQuiet;
        while (platform::TickCountMs() - lastPageTick < quiet && !stop.load()) SleepMs(10);
        // The second reset follows only when the first succeeded, after the closing gap.
        if (!stop.load() && session.SendVendorRequest(&link, kRequestReset, 0, 0, &connection)) {
            SleepScaledMs(kClosingRequestGapMs);
            if (!stop.load()) session.SendVendorRequest(&link, kRequestReset, 0, 0, &connection);
        }
    }
    return status;
}

}  // namespace

int RunReadout(const ReadoutJob& job)
{
    AcquisitionSession& session = *job.session;
    auto report = [&](const std::string& text) {
        session.ReportOn(*job.connection, KX_REPORT_ERROR, KX_EVENT_MESSAGE, 3, text, nullptr);
    };
    // exchange returns the previous value, so true means another read-out holds the block. In that
    // case this call leaves the flag alone and returns without touching the link.
    if (session.pageBlockInUse.exchange(true)) {
        report(kSimultaneousText);
        return -1;
    }
    // Memory for the frame or the pages that cannot be had ends this frame
    // with an error; the pages queued so far are cancelled and the page block
    // is free for the next frame.
    try {
        return ReadFrame(job);
    } catch (const std::exception& e) {
        // This mirrors the cleanup at the end of ReadFrame: reads are cancelled before the block
        // is marked free.
        job.link->CancelReads();
        session.pageBlockInUse.store(false);
        // The report may throw again (formatting or allocation); that is swallowed so the caller
        // still gets -1.
        try {
            report(platform::Format("Can't read the frame: %s", e.what()));
        } catch (...) {
        }
        return -1;
    }
}

}  // namespace kordex
