// One recorder of the reports the detector library sends, with a bounded
// wait: the callbacks of libkordex.so (whose status records are AcqStatus,
// CalibrationJob and ProcessingJob) and the report functions of the internal
// step and stage contexts.
//
// The library calls a callback on the activity's worker or band threads,
// never two at once for one activity; the test reads on its own thread. The
// recorder copies each report under its lock, so reading is safe from any
// thread at any time, and wakes every waiter.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "kordex.h"
#include "support/wait_until.h"

namespace test_support {

// One report: the fields of the status record at the time of the callback.
struct Report {
    int kind = 0;      // KX_REPORT_*
    int code = 0;      // KX_EVENT_*: the acquisition record's event, the jobs' code
    int progress = 0;  // 0..100 while running, above 100 when done
    std::string text;  // "" for a progress report
    int stage = 0;     // acquisition only: 0 abort or close, 1 connection, 3 read-out
    int lines = 0;     // acquisition only: lines seen so far
    int state = 0;     // acquisition only: 0 running, 1 abort requested, -1 error reported
};

inline Report ReportOf(const AcqStatus& s)
{
    return {s.kind, s.event, s.progress, s.text, s.stage, s.lines, s.state};
}
inline Report ReportOf(const CalibrationJob& job)
{
    return {job.kind, job.code, job.progress, job.text};
}
inline Report ReportOf(const ProcessingJob& job)
{
    return {job.kind, job.code, job.progress, job.text};
}

// The texts of the reports that carry one, in order.
inline std::vector<std::string> TextsOf(const std::vector<Report>& reports)
{
    std::vector<std::string> texts;
    for (const Report& r : reports)
        if (!r.text.empty()) texts.push_back(r.text);
    return texts;
}

// Whether a report's text is text.
inline bool HasText(const std::vector<Report>& reports, const std::string& text)
{
    for (const Report& r : reports)
        if (r.text == text) return true;
    return false;
}

class ReportRecorder {
public:
    // The callback of an activity whose status record carries the caller's
    // context (AcqStatus, CalibrationJob): give the recorder as the context.
    template <typename Record>
    static std::int32_t Callback(void* record)
    {
        auto* r = static_cast<Record*>(record);
        static_cast<ReportRecorder*>(r->context)->Take(*r);
        return 0;
    }

    // Records what record carries now, then runs onReport; for a callback of
    // the test's own (a ProcessingJob carries no context, so its recorder is
    // one the callback knows).
    template <typename Record>
    void Take(Record& record)
    {
        const Report report = ReportOf(record);
        Add(report);
        if (onReport) onReport(report, &record);
    }

    // Records one report.
    void Add(Report report)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        reports_.push_back(std::move(report));
        changed_.notify_all();
    }

    // The report function of the internal step and stage contexts.
    std::function<void(int kind, int code, const std::string& text)> Sink()
    {
        return [this](int kind, int code, const std::string& text) { Add({kind, code, 0, text}); };
    }

    // Run by Take on the reporting thread after each report is recorded,
    // outside the recorder's lock, with the status record itself: the place
    // for a test's action on a report (an abort, a key press). Set it before
    // the activity starts.
    std::function<void(const Report& report, void* record)> onReport;

    std::vector<Report> All() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return reports_;
    }
    // The reports that carry a text (no progress refreshes).
    std::vector<Report> TextReports() const
    {
        std::vector<Report> all = All();
        std::erase_if(all, [](const Report& r) { return r.text.empty(); });
        return all;
    }
    std::vector<std::string> Texts() const { return TextsOf(All()); }
    // Whether a report recorded so far satisfies matches.
    template <typename F>
    bool Any(F matches) const
    {
        const std::vector<Report> all = All();
        return std::any_of(all.begin(), all.end(), matches);
    }
    bool Has(const std::string& text) const { return HasText(All(), text); }
    // Whether a report's text contains part.
    bool HasTextContaining(const std::string& part) const
    {
        return Any([&part](const Report& r) { return r.text.find(part) != std::string::npos; });
    }
    int CountStartingWith(const std::string& prefix) const
    {
        int n = 0;
        for (const Report& r : All()) n += r.text.rfind(prefix, 0) == 0;
        return n;
    }
    // Every report as "kind code progress text" lines, for failure messages.
    std::string Dump() const
    {
        std::string all;
        for (const Report& r : All())
            all += std::to_string(r.kind) + " " + std::to_string(r.code) + " " + std::to_string(r.progress) + " " +
                   r.text + "\n";
        return all;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        reports_.clear();
    }

    // Waits until count reports satisfy matches, at most limit; true if they
    // do. Reports recorded before the call count.
    template <typename F>
    bool WaitForCount(F matches, int count, std::chrono::milliseconds limit = kWaitLimit)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, limit, [&] {
            int n = 0;
            for (const Report& r : reports_) n += matches(r) ? 1 : 0;
            return n >= count;
        });
    }
    // Waits until a report satisfies matches, at most limit.
    template <typename F>
    bool WaitFor(F matches, std::chrono::milliseconds limit = kWaitLimit)
    {
        return WaitForCount(matches, 1, limit);
    }
    // Waits until the activity ends: an error report, or a progress report
    // above 100 (a finished frame or job).
    bool WaitForEnd(std::chrono::milliseconds limit = kWaitLimit) { return WaitFor(IsEnd, limit); }

    static bool IsEnd(const Report& r)
    {
        return r.kind >= KX_REPORT_ERROR || (r.code == KX_EVENT_PROGRESS && r.progress > 100);
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Report> reports_;
};

}  // namespace test_support
