// The calibration chain as a caller drives it: libkordex.so loaded at run
// time with the test's own settings file and home directory, KXC_Process on a
// small frame, the reports through the callback, KXC_Close.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "kordex.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "support/bind_symbol.h"
#include "support/report_recorder.h"
#include "support/synthetic_image.h"
#include "support/temp_dir.h"

namespace {

using test_support::HasText;
using test_support::ReadText;
using test_support::Report;
using test_support::ReportRecorder;
using test_support::TempDir;
using test_support::WriteText;

using AbortFn = int32_t (*)(CalibrationJob*);

// Fixture that drives the library only through its exported functions, bound by name after dlopen.
// Each test calls Load before anything else; loops that load again dlclose the previous handle
// first and reset it to null, so TearDown closes only the last one.
class CalibrationExportsTest : public testing::Test {
protected:
    // Loads the library for a width x height frame (no rotation, no flip, no
    // cuts unless the extra [Settings] lines say otherwise: the first key
    // found wins) and appends the further sections of more. HomeDir is the
    // test's own directory and CAL is created in it.
    void Load(int width, int height, const std::string& settings = "", const std::string& more = "")
    {
        // A failed ASSERT inside this helper returns from Load only, not from the test, so a test
        // whose directory could not be made goes on with an empty path.
        ASSERT_TRUE(dir_.Ok());
        width_ = width;
        height_ = height;
        // home_ ends in a slash so that cal_, the image folders and "Log/cal00.log" can be
        // appended directly.
        home_ = dir_.Path() + "/";
        cal_ = home_ + "CAL/";
        ASSERT_TRUE(platform::MakeDirectory(cal_));
        // The test's own settings come before the fixed keys. Because the first key found wins, a
        // test that passes Rotation=1 overrides the Rotation=0 written after it.
        WriteText(dir_.File("kordex.ini"),
                  "[Settings]\n" + settings +
                      platform::Format("HomeDir=%s\nFrameWidth=%d\nFrameHeight=%d\nRotation=0\nFlip=0\n",
                                       home_.c_str(), width, height) +
                      more);
        // Set with overwrite before dlopen, so a reload inside a loop points the library at the
        // settings file just written.
        setenv("KORDEX_INI", dir_.File("kordex.ini").c_str(), 1);
        // RTLD_NOW resolves every symbol at load time, so an unresolved dependency fails here with
        // dlerror's text rather than at a later call.
        handle_ = dlopen(KORDEX_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
        process_ = Bind<CalibrationJob* (*)(uint32_t, KX_Callback, void*, int16_t*)>("KXC_Process");
        abort_ = Bind<AbortFn>("KXC_Abort");
        close_ = Bind<void (*)(CalibrationJob*)>("KXC_Close");
        logOpen_ = Bind<void (*)(const char*, int32_t, const char*)>("KX_LogOpen");
        logClose_ = Bind<void (*)()>("KX_LogClose");
        // A test's action at the first counted step (its progress report).
        recorder_.onReport = [this](const Report& r, void* record) {
            if (r.code != KX_EVENT_PROGRESS || !r.text.empty()) return;
            // exchange(false) makes the abort one-shot: only the first counted step of a run
            // triggers it, even though later steps pass the same check.
            if (abortAfterFirstStep_.exchange(false)) abort_(static_cast<CalibrationJob*>(record));
            // exchange(0) consumes the hold, so only the first step sleeps. sleepState_ lets the
            // main thread see that the worker is inside the callback and when it has left.
            if (const int ms = sleepAfterFirstStepMs_.exchange(0); ms > 0) {
                sleepState_ = 1;
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                sleepState_ = 2;
            }
        };
        // Filled and At size and index against frame_, so both are usable only after this line.
        frame_.assign(static_cast<std::size_t>(width) * height, 0);
    }
    void TearDown() override
    {
        // Also reached after a failed ASSERT in the test body, so a handle left open by an early
        // exit is still unloaded.
        if (handle_) dlclose(handle_);
    }
    template <typename F>
    F Bind(const char* name)
    {
        return test_support::BindSymbol<F>(handle_, name);
    }
    void WriteFrame(const std::string& name, const std::vector<std::int16_t>& pixels)
    {
        // Raw 16-bit pixels in native byte order, two bytes each. A 10x6 frame gives 120 bytes,
        // the size the dump checks expect.
        WriteText(cal_ + name, std::string(reinterpret_cast<const char*>(pixels.data()), pixels.size() * 2));
    }
    std::vector<std::int16_t> Filled(std::int16_t value) const { return std::vector<std::int16_t>(frame_.size(), value); }
    // Row-major: in a 16-wide frame, At(0, 7) is element 7*16+0 = 112.
    std::int16_t& At(int x, int y) { return frame_[static_cast<std::size_t>(y) * width_ + x]; }
    std::size_t Index(int x, int y) const { return static_cast<std::size_t>(y) * width_ + x; }

    // Runs one job to its end and closes it; returns the reports. The log of
    // the run is kept in log_.
    std::vector<Report> Run(uint32_t flags)
    {
        // The log is read back from home_ + "Log/cal00.log" once the run has ended.
        logOpen_((home_).c_str(), 1, "cal");
        // The worker reports to recorder_ through the typed callback. Results are read from frame_
        // only after close_ has returned.
        CalibrationJob* job = process_(flags, &ReportRecorder::Callback<CalibrationJob>, &recorder_, frame_.data());
        EXPECT_NE(job, nullptr);
        if (!job) return {};
        // runningWord is a plain int32_t written by the worker, so it is read through atomic_ref.
        // EXPECT rather than ASSERT lets a stuck job still be closed below.
        EXPECT_TRUE(test_support::WaitUntil([job] { return std::atomic_ref<int32_t>(job->runningWord).load() == 0; }));
        // Read before close_, since the job is not used after it is closed.
        progress_ = job->progress;
        close_(job);
        logClose_();
        log_ = ReadText(home_ + "Log/cal00.log");
        // recorder_ keeps reports across runs, so tests that run twice call Clear in between.
        return recorder_.All();
    }
    static std::vector<int> Progress(const std::vector<Report>& reports)
    {
        // Only the counted steps: with flags 0x5 (two steps) this yields {50, 100}.
        std::vector<int> p;
        for (const Report& r : reports)
            if (r.code == KX_EVENT_PROGRESS && r.text.empty()) p.push_back(r.progress);
        return p;
    }

    TempDir dir_;
    void* handle_ = nullptr;
    std::string home_, cal_, log_;
    int width_ = 0, height_ = 0, progress_ = 0;
    std::vector<std::int16_t> frame_;
    // Every report; at the first counted step optionally an abort request or
    // a callback that holds the worker (sleepState_ 1 while it sleeps, 2 after).
    ReportRecorder recorder_;
    // Set by a test before Run or process_, and consumed once by the onReport lambda.
    std::atomic<bool> abortAfterFirstStep_{false};
    std::atomic<int> sleepAfterFirstStepMs_{0};
    std::atomic<int> sleepState_{0};
    CalibrationJob* (*process_)(uint32_t, KX_Callback, void*, int16_t*) = nullptr;
    AbortFn abort_ = nullptr;
    void (*close_)(CalibrationJob*) = nullptr;
    void (*logOpen_)(const char*, int32_t, const char*) = nullptr;
    void (*logClose_)() = nullptr;
};

// Flags 0 run no step but still fill the cut-off outline with zeros. With RCCutOff=3 the zeros
// form a staircase: column 0 is zero in rows 4 to 7, while column 3 is zero only in row 7.
// Progress 255 marks the finished run.
TEST_F(CalibrationExportsTest, NoStepsOnlyFillsTheOutline)
{
    // Both left and right cut-offs are given, so the bottom-right corner is expected mirrored.
    Load(16, 8, "Descramble=3\nRCCutOff=3\nRCCutOffR=3\n");
    frame_ = Filled(1000);
    const auto reports = Run(0);
    ASSERT_GE(reports.size(), 3u);
    EXPECT_EQ(reports[0].text, "Calibration started flags=0h (0 steps)");
    EXPECT_EQ(reports[0].kind, KX_REPORT_TIMED);
    EXPECT_EQ(reports[0].code, KX_EVENT_PROGRESS);
    EXPECT_EQ(reports[1].text, "Calibration done");
    EXPECT_EQ(reports[1].progress, 255);
    EXPECT_EQ(reports.back().text, "Calibration closed");
    EXPECT_EQ(reports.back().code, KX_EVENT_CLOSED);
    EXPECT_EQ(progress_, 255);
    EXPECT_EQ(At(0, 7), 0) << "corner";
    EXPECT_EQ(At(15, 7), 0) << "mirrored corner";
    EXPECT_EQ(At(0, 4), 0) << "four rows high at the edge";
    EXPECT_EQ(At(0, 3), 1000);
    EXPECT_EQ(At(3, 7), 0) << "one row at column RCCutOff";
    EXPECT_EQ(At(4, 7), 1000);
    EXPECT_EQ(At(8, 0), 1000);
}

// The step count is the number of set flag bits. 0x5 has two bits and gives 50, 100; 0x7 has three
// and gives 33, 67, 100, so 100/3 and 200/3 come out as 33 and 67. dark.raw is written so that the
// offset step (bit 0x1) can load it.
TEST_F(CalibrationExportsTest, ProgressOfTwoAndThreeSteps)
{
    Load(10, 6);
    WriteFrame("dark.raw", Filled(0));
    auto reports = Run(0x5);
    EXPECT_EQ(Progress(reports), (std::vector<int>{50, 100}));
    EXPECT_TRUE(HasText(reports, "Calibration done"));
    recorder_.Clear();
    reports = Run(0x7);
    EXPECT_EQ(Progress(reports), (std::vector<int>{33, 67, 100}));
    EXPECT_EQ(reports.front().text, "Calibration started flags=7h (3 steps)");
}

// Without a dark frame the offset step warns and goes on: the -7 pixels are still clipped to 0.
TEST_F(CalibrationExportsTest, MissingDarkFrameDoesNotEndTheRun)
{
    Load(10, 6);
    frame_ = Filled(-7);
    const auto reports = Run(0x1);
    EXPECT_TRUE(HasText(reports, "WRN: dark.raw does not exist"));
    EXPECT_TRUE(HasText(reports, "Calibration done"));
    EXPECT_EQ(At(3, 3), 0) << "the clip still ran";
}

// Flags 0x3 are offset then gain. The abort fires at the offset step's progress report, so the
// gain step never starts.
TEST_F(CalibrationExportsTest, AbortBeforeTheGainStep)
{
    Load(10, 6);
    WriteFrame("dark.raw", Filled(0));
    WriteFrame("A00_08000.raw", Filled(4000));
    frame_ = Filled(3000);
    abortAfterFirstStep_ = true;
    const auto reports = Run(0x3);
    EXPECT_FALSE(HasText(reports, "Calibration done")) << recorder_.Dump();
    EXPECT_FALSE(HasText(reports, "GainCal start"));
    bool aborted = false;
    for (const Report& r : reports)
        if (r.text == "Abort calibration") aborted = r.kind == KX_REPORT_ERROR && r.code == KX_EVENT_ABORTED;
    EXPECT_TRUE(aborted);
    EXPECT_NE(log_.find("ERR: Abort calibration"), std::string::npos) << log_;
    // The dark frame is 0, so the offset leaves 3000, and 3000 shows that no gain was applied (a
    // gain would give 6000).
    EXPECT_EQ(At(0, 0), 3000) << "no gain";
    EXPECT_NE(progress_, 255);
}

// The two pre-existing "$c"/"$C" files stand for an earlier dump set; after the run only the five
// files of this run may match.
TEST_F(CalibrationExportsTest, DumpsReplaceThePreviousSet)
{
    Load(10, 6, "SaveTempCalFrames=1\n");
    WriteText(cal_ + "$cold.raw", "x");
    WriteText(cal_ + "$C4_DES.RAW", "x");
    WriteFrame("dark.raw", Filled(0));
    Run(0xF);
    std::vector<std::string> files = platform::FindFiles(cal_, "$c*.raw");
    EXPECT_EQ(files, (std::vector<std::string>{"$c1_offset.raw", "$c2_gain.raw", "$c3_bpm.raw", "$c4_des.raw",
                                               "$c4_desTempBPM.raw"}));
    // One dump frame is the full 10x6 frame at two bytes a pixel, 120 bytes.
    EXPECT_EQ(ReadText(cal_ + "$c1_offset.raw").size(), 10u * 6u * 2u);
}

// Rotation=1 turns the 10x6 frame into 6 wide by 10 high, and ImgCutLeft=1 removes one column.
// That leaves 5x10, which names the folder I0005x0010 and sizes the source dump at 5*10*2 = 100
// bytes.
TEST_F(CalibrationExportsTest, ImageFolderDumpsAreCutAndRotated)
{
    Load(10, 6, "SaveTempCalFrames=1\nSaveTempImgProcess=1\nRotation=1\nImgCutLeft=1\n");
    const std::string folder = home_ + "I0005x0010/";
    ASSERT_TRUE(platform::MakeDirectory(folder));
    WriteText(folder + "$iold.raw", "x");
    WriteText(folder + "$cold.raw", "x");
    // Only the offset step (bit 0x1) runs, so the expected dumps are the source frame and the
    // offset result.
    Run(0x80000001u);
    EXPECT_EQ(platform::FindFiles(folder, "$*.raw"), (std::vector<std::string>{"$c0_src.raw", "$c1_offset.raw"}));
    EXPECT_EQ(ReadText(folder + "$c0_src.raw").size(), 5u * 10u * 2u);
}

// Thread counts 0 and 64 are out of range and must give the same frame as 1. Flags 0xC run the
// bad-pixel and despeckle steps on a column-5 map (every third row) and hot pixels in column 9
// (every seventh row).
TEST_F(CalibrationExportsTest, ThreadCountsOutOfRangeGiveTheSameFrame)
{
    std::vector<std::vector<std::int16_t>> results;
    for (int threads : {1, 0, 64}) {
        if (handle_) dlclose(handle_);
        handle_ = nullptr;
        Load(12, 40, platform::Format("NumParallelThreads=%d\n", threads), "[DeSpeckle]\nLnDet_Type=0\n");
        std::vector<std::int16_t> map = Filled(0);
        for (int y = 0; y < 40; y += 3) map[Index(5, y)] = 255;
        WriteFrame("BPM.raw", map);
        frame_ = test_support::Pattern(12, 40, [](int x, int y) { return 1000 + x * 3 + y; });
        for (int y = 0; y < 40; y += 7) At(9, y) = 3000;
        recorder_.Clear();
        // recorder_ was cleared just above, so the check sees only this thread count's reports.
        const auto reports = Run(0xC);
        EXPECT_TRUE(HasText(reports, "Calibration done")) << threads;
        results.push_back(frame_);
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
}

TEST_F(CalibrationExportsTest, EveryThreadCountGivesTheOneBandFrameWithTheAuxiliaryDespeckle)
{
    // Neighbouring bad pixels and speckles everywhere, so every band reads
    // rows its neighbours mark and correct; repeated, since a race shows by
    // chance. Large enough for the bands to run side by side.
    constexpr int kWidth = 640, kHeight = 480;
    // Filled by the first run, which uses one thread, and compared with all 20 runs (4 rounds x 5
    // thread counts).
    std::vector<std::int16_t> oneBand;
    for (int round = 0; round < 4; ++round)
        for (int threads = 1; threads <= 5; ++threads) {
            SCOPED_TRACE(::testing::Message() << threads << " threads, round " << round);
            if (handle_) dlclose(handle_);
            handle_ = nullptr;
            Load(kWidth, kHeight, platform::Format("NumParallelThreads=%d\n", threads), "[DeSpeckle]\nBPM_Enable=1\n");
            // About 3 of every 11 pixels are marked bad, those where (7x+3y) mod 11 is below 3, so
            // marked pixels sit next to each other across band borders.
            WriteFrame("BPM.raw", test_support::Pattern(kWidth, kHeight, [](int x, int y) {
                           return (x * 7 + y * 3) % 11 < 3 ? 255 : 0;
                       }));
            // Roughly one pixel in 17 is a 3000 speckle; the rest vary between 1000 and 1049.
            frame_ = test_support::Pattern(kWidth, kHeight, [](int x, int y) {
                return (x * 13 + y * 29) % 17 == 0 ? 3000 : 1000 + (x * y) % 50;
            });
            recorder_.Clear();
            EXPECT_TRUE(HasText(Run(0x4), "Calibration done"));
            if (oneBand.empty()) oneBand = frame_;
            EXPECT_EQ(frame_, oneBand);
        }
}

// With compensation on, every pixel is raised by the shift that lifts the most negative stored
// value to zero.
TEST_F(CalibrationExportsTest, OffsetShiftAndFloor)
{
    Load(20, 4, "Cal_NegPixCompensation=1\n");
    std::vector<std::int16_t> dark = Filled(500);
    WriteFrame("dark.raw", dark);
    frame_ = Filled(1500);
    At(0, 0) = -20000;  // stored as -16383 before the clip: the shift is 16383
    At(1, 0) = -20000;
    const auto reports = Run(0x1);
    EXPECT_TRUE(HasText(reports, "Shift 16383 compensates neg pixels"));
    // -16383 - 500 + 16383 = -500, which the clip turns into 0.
    EXPECT_EQ(At(0, 0), 0);
    // 1500 - 500 + 16383 = 17383.
    EXPECT_EQ(At(5, 2), 1000 + 16383);
}

// The level comes from the digits after the underscore. Files with level 0 or with non-numeric
// digits are skipped, even though their contents are not frames.
TEST_F(CalibrationExportsTest, GainPointsFromTheCalibrationDirectory)
{
    Load(8, 4);
    // Equal levels: A01 (found later) sorts before A00.
    WriteFrame("A00_05000.raw", Filled(1000));
    WriteFrame("A01_05000.raw", Filled(2000));
    WriteFrame("A02_09000.raw", Filled(3000));
    WriteText(cal_ + "A03_00000.raw", "not a frame");  // level 0: ignored
    WriteText(cal_ + "A04_x1234.raw", "not a frame");  // no number: ignored
    frame_ = Filled(2500);
    const auto reports = Run(0x2);
    EXPECT_TRUE(HasText(reports, "GainCal done"));
    // 2500 lies between the points 1000 at 5000 and 3000 at 9000: 5000 + (2500-1000)*4000/2000 =
    // 8000.
    EXPECT_EQ(At(0, 0), 8000) << "segment 1000..3000 of the points ordered 2000, 1000, 3000";
}

// Two points, 1000 at 4000 and 3000 at 8000, with slope 2. Both modes must agree inside and above
// the points but differ below zero. Each mode reloads the library with its own Cal_Lagrange.
TEST_F(CalibrationExportsTest, GainExamplesLinearAndLagrange)
{
    for (int lagrange : {0, 1}) {
        if (handle_) dlclose(handle_);
        handle_ = nullptr;
        Load(8, 4, platform::Format("Cal_Lagrange=%d\n", lagrange));
        WriteFrame("A00_04000.raw", Filled(1000));
        WriteFrame("A01_08000.raw", Filled(3000));
        frame_ = Filled(2000);
        At(1, 0) = 3500;
        At(2, 0) = -5;
        Run(0x2);
        EXPECT_EQ(At(0, 0), 6000) << lagrange;
        // Above the last point: 8000 + (3500-3000)*2 = 9000.
        EXPECT_EQ(At(1, 0), 9000) << lagrange;
        EXPECT_EQ(At(2, 0), lagrange ? 0 : -19) << "Lagrange gives 0 for v <= 0; linear has no lower clip";
    }
}

// 1500 - 500 = 1000; 400 - 500 = -100 is clipped to 0.
TEST_F(CalibrationExportsTest, OffsetSubtractsTheDarkFrameAndClipsAtZero)
{
    Load(10, 4);
    WriteFrame("dark.raw", Filled(500));
    frame_ = Filled(1500);
    At(1, 1) = 400;  // 100 below the dark value
    const auto reports = Run(0x1);
    EXPECT_TRUE(HasText(reports, "OfsCal start"));
    EXPECT_TRUE(HasText(reports, "OfsCal done"));
    EXPECT_EQ(At(0, 0), 1000);
    EXPECT_EQ(At(1, 1), 0);
}

// A single point 4000 at 8000 scales proportionally: 3000 * 8000/4000 = 6000.
TEST_F(CalibrationExportsTest, OnePointAndOnlyTheFirst32)
{
    Load(8, 4);
    WriteFrame("A00_08000.raw", Filled(4000));
    frame_ = Filled(3000);
    Run(0x2);
    EXPECT_EQ(At(0, 0), 6000);

    // Points A01..A32 hold 100*(i+1) at level 1000*(i+1). A00 is removed so that A33 is the 33rd
    // file found.
    for (int i = 0; i < 32; ++i)
        WriteFrame(platform::Format("A%2.2d_%5.5d.raw", i + 1, 1000 * (i + 1)), Filled(static_cast<std::int16_t>(100 * (i + 1))));
    std::remove((cal_ + "A00_08000.raw").c_str());
    WriteFrame("A33_50000.raw", Filled(3300));  // the 33rd: never used
    frame_ = Filled(3250);
    recorder_.Clear();
    Run(0x2);
    // The 32nd segment runs from 3100 at 31000 to 3200 at 32000 (slope 10): 32000 + 50*10 = 32500.
    EXPECT_EQ(At(0, 0), 32500) << "extrapolated along the 32nd point's segment";
}

// Each bad file is removed before the next run, so every run meets exactly one. An 8x4 frame needs
// 64 bytes: the dark frame has 5, the gain point 63 and the manual map 65.
TEST_F(CalibrationExportsTest, BadCalibrationFilesEndTheRunWithTheirReports)
{
    Load(8, 4);
    WriteText(cal_ + "dark.raw", "short");
    auto reports = Run(0x1);
    EXPECT_TRUE(HasText(reports, "OfsCal can't load dark frame"));
    EXPECT_FALSE(HasText(reports, "Calibration done"));
    EXPECT_NE(log_.find("ERR: size of " + cal_ + "dark.raw (5 instead 64)"), std::string::npos) << log_;

    std::remove((cal_ + "dark.raw").c_str());
    WriteText(cal_ + "A00_04000.raw", std::string(63, '\0'));
    recorder_.Clear();
    reports = Run(0x2);
    EXPECT_TRUE(HasText(reports, "GainCal can't load calibration point"));
    EXPECT_FALSE(HasText(reports, "Calibration done"));

    std::remove((cal_ + "A00_04000.raw").c_str());
    WriteText(cal_ + "BPMM.raw", std::string(65, '\0'));
    recorder_.Clear();
    reports = Run(0x4);
    EXPECT_TRUE(HasText(reports, "BadPixMap can't load manual map"));
    EXPECT_FALSE(HasText(reports, "Calibration done"));
}

// The second point's value (1000) is below the first's (3000), so the pair is not increasing and
// the result is 0.
TEST_F(CalibrationExportsTest, NonIncreasingPointValuesGiveZero)
{
    Load(8, 4);
    WriteFrame("A00_04000.raw", Filled(3000));
    WriteFrame("A01_08000.raw", Filled(1000));
    frame_ = Filled(3500);
    Run(0x2);
    EXPECT_EQ(At(0, 0), 0);
}

// The base pattern is 10x + 1000y, so each neighbour's value shows where it came from.
TEST_F(CalibrationExportsTest, BadPixelExamples)
{
    Load(10, 8);
    frame_ = test_support::Pattern(10, 8, [](int x, int y) { return 10 * x + 1000 * y; });
    // The pair example at (5, 4).
    At(4, 4) = 1000;
    At(6, 4) = 1010;
    At(5, 3) = 900;
    At(5, 5) = 1200;
    At(4, 3) = 0;
    At(6, 5) = 3000;
    At(6, 3) = 0;
    At(4, 5) = 3000;
    std::vector<std::int16_t> map = Filled(0);
    map[Index(5, 4)] = 255;
    map[Index(5, 0)] = 127;  // row 0: rings only
    WriteFrame("BPM.raw", map);
    const auto reports = Run(0x4);
    EXPECT_TRUE(HasText(reports, "BadPixMap start: auto"));
    // 1005 is the mean of the horizontal pair 1000 and 1010. The vertical pair differs by 300 and
    // the diagonal pairs by 3000.
    EXPECT_EQ(At(5, 4), 1005);
    // The ring of (5, 0) comes to 5400 / 8 = 675.
    EXPECT_EQ(At(5, 0), (1050 + 40 + 60 + 1060 + 1040 + 2050 + 30 + 70) / 8);
}

// Every pixel is marked bad and uniform, so none can be corrected. One thread keeps the error
// numbering in row order.
TEST_F(CalibrationExportsTest, ErrorCountsAreLoggedAndTheLimitStopsTheStepOnly)
{
    Load(80, 80, "NumParallelThreads=1\n");
    frame_ = Filled(100);
    WriteFrame("BPM.raw", Filled(255));
    const auto reports = Run(0x4);
    EXPECT_TRUE(HasText(reports, "WRN: BPM can't correct pix[0,0] err#1"));
    // Pixel (40, 12) is pixel 12*80+40 = 1000 counting from 0, hence err#1001. Not every error is
    // reported, as the missing err#2 shows.
    EXPECT_TRUE(HasText(reports, "WRN: BPM can't correct pix[40,12] err#1001"));
    EXPECT_FALSE(HasText(reports, "WRN: BPM can't correct pix[1,0] err#2"));
    // The limit is reached at 1600 = 20*80 errors, the first pixel of row 20. The step ends
    // without its done report, but the run still completes.
    EXPECT_TRUE(HasText(reports, "WRN: BPM stopped at pix[0,20] after 1600 errors"));
    EXPECT_FALSE(HasText(reports, "BadPixMap done"));
    EXPECT_TRUE(HasText(reports, "Calibration done"));
}

// Descramble=3 with cut-offs of 3 on both sides makes the bottom-row columns 0-3 and 12-15 outline
// pixels, as in the first test.
TEST_F(CalibrationExportsTest, OutlinePixelsAreUntouchedByTheCorrectionAndZeroAtTheEnd)
{
    Load(16, 8, "Descramble=3\nRCCutOff=3\nRCCutOffR=3\nSaveTempCalFrames=1\n");
    frame_ = Filled(1000);
    // Outline pixels of the bottom row hold a value that would show if one
    // were used as a neighbour.
    for (int x : {0, 1, 2, 3, 12, 13, 14, 15}) At(x, 7) = 30000;
    At(4, 7) = 5;  // bad, in the bottom row beside the outline: rings only
    std::vector<std::int16_t> manual = Filled(0);
    manual[Index(0, 7)] = 255;  // a manual mark on the outline
    manual[Index(4, 7)] = 255;
    WriteFrame("BPMM.raw", manual);
    const auto reports = Run(0x4);
    EXPECT_TRUE(HasText(reports, "BadPixMap start: manual"));
    EXPECT_EQ(At(4, 7), 1000) << "the ring skips the outline pixels (3, 7) and (2, 7)";
    EXPECT_EQ(At(0, 7), 0);
    EXPECT_EQ(At(3, 7), 0);
    // The bad-pixel dump holds the frame before the outline fill, so the corner still shows its
    // 30000.
    const std::string dump = ReadText(cal_ + "$c3_bpm.raw");
    ASSERT_EQ(dump.size(), 16u * 8u * 2u);
    std::int16_t corner = 0;
    std::memcpy(&corner, dump.data() + Index(0, 7) * 2, 2);
    EXPECT_EQ(corner, 30000) << "not corrected before the final fill";
}

// One despeckle case: the detection type, the hot stripe's width, the expected done report, and
// whether the stripe should return to 1000.
struct ColumnCase {
    int type;         // LnDet_Type
    int width;        // 1 or 2 hot columns
    const char* done;  // the closing report of the step
    bool corrected;
};

TEST_F(CalibrationExportsTest, StandaloneDespeckleOfHotColumns)
{
    const ColumnCase cases[] = {
        {2, 1, "DeSpeckle done for 6 pixels", true},   // columns only: found
        {1, 1, "DeSpeckle done for 0 pixels", false},  // rows only: not seen
        {2, 2, "DeSpeckle done for 12 pixels", true},  // two wide: through the outer columns
    };
    for (const ColumnCase& c : cases) {
        if (handle_) dlclose(handle_);
        handle_ = nullptr;
        recorder_.Clear();
        // The empty settings string leaves the fixed keys alone; only the [DeSpeckle] section
        // differs per case.
        Load(12, 10, "", platform::Format("[DeSpeckle]\nLnDet_Type=%d\n", c.type));
        frame_ = Filled(1000);
        for (int y = 0; y < 10; ++y)
            for (int x = 5; x < 5 + c.width; ++x) At(x, y) = 1300;
        const auto reports = Run(0x8);
        EXPECT_TRUE(HasText(reports, c.done)) << c.done;
        EXPECT_EQ(At(5, 5), c.corrected ? 1000 : 1300) << c.done;
        // For width 1 this rechecks column 5; for width 2 it checks the second column, 6.
        EXPECT_EQ(At(4 + c.width, 4), c.corrected ? 1000 : 1300) << c.done;
        EXPECT_EQ(At(5, 1), 1300) << "the first two rows are never tested";
    }
}

// Every step runs on a frame of the most negative 16-bit value; each result must stay within 0 and
// Cal_SatValue.
TEST_F(CalibrationExportsTest, UndeliveredFrameCalibratesWithoutHarm)
{
    Load(16, 12, "Descramble=3\nRCCutOff=2\nCal_RepValue=-1\nCal_SatValue=4095\nCal_NegPixCompensation=1\n",
         "[DeSpeckle]\nBPM_Enable=1\nLnDet_Type=0\n");
    WriteFrame("dark.raw", Filled(300));
    WriteFrame("A00_02000.raw", Filled(1000));
    WriteFrame("A01_04000.raw", Filled(2000));
    std::vector<std::int16_t> map = Filled(0);
    map[Index(7, 7)] = 255;
    WriteFrame("BPM.raw", map);
    // 0x8000 as int16_t is -32768.
    frame_ = Filled(static_cast<std::int16_t>(0x8000));
    const auto reports = Run(0xF);
    EXPECT_TRUE(HasText(reports, "Calibration done"));
    for (std::int16_t p : frame_) {
        EXPECT_GE(p, 0);
        EXPECT_LE(p, 4095);
    }
}

// No dark frame is written, so the offset step warns and still reports its progress, where the
// callback holds the worker.
TEST_F(CalibrationExportsTest, CloseTimeOutStopsTheWorkerWithoutKillingIt)
{
    Load(10, 6);
    WriteFrame("A00_08000.raw", Filled(4000));
    frame_ = Filled(3000);
    // 2300 ms exceeds the close's 2000 ms wait by 300 ms.
    sleepAfterFirstStepMs_ = 2300;  // the callback holds the worker past the close's 2000 ms
    CalibrationJob* job = process_(0x3, &ReportRecorder::Callback<CalibrationJob>, &recorder_, frame_.data());
    ASSERT_NE(job, nullptr);
    ASSERT_TRUE(test_support::WaitUntil([this] { return sleepState_ >= 1; }));
    close_(job);
    // The worker ends at its next check, right after its callback returns;
    // it must be gone before the library is unloaded.
    ASSERT_TRUE(test_support::WaitUntil([this] { return sleepState_ >= 2; }));
    // A margin for the worker to leave after its callback returns, before TearDown unloads the
    // library.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto reports = recorder_.All();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().text, "WRN: Calibration closed by time-out");
    EXPECT_EQ(reports.back().code, KX_EVENT_CLOSED);
    EXPECT_FALSE(HasText(reports, "GainCal start"));
    EXPECT_FALSE(HasText(reports, "Calibration done"));
    // frame_ still holds 3000 because no gain was applied, showing the worker stopped before the
    // gain step.
    EXPECT_EQ(At(0, 0), 3000) << "the worker stopped before the gain step";
}

TEST_F(CalibrationExportsTest, TheFrameIsNeverTouchedAfterACloseThatTimedOut)
{
    // The callback holds the worker past the close's 2000 ms after its only
    // step; then the worker still fills the cut-off corners. That must not
    // reach the caller's frame, which the caller may free (under the address
    // sanitizer a write would be a use after free) or reuse once the close
    // has returned.
    for (const bool freeIt : {false, true}) {
        SCOPED_TRACE(freeIt ? "freed after the close" : "kept after the close");
        if (handle_) dlclose(handle_);
        handle_ = nullptr;
        Load(16, 8, "Descramble=3\nRCCutOff=3\nRCCutOffR=3\n");
        WriteFrame("dark.raw", Filled(500));
        // Heap-allocated so that it can really be freed right after the close.
        auto* frame = new std::int16_t[frame_.size()];
        std::fill(frame, frame + frame_.size(), std::int16_t{3000});
        sleepState_ = 0;
        sleepAfterFirstStepMs_ = 2300;
        CalibrationJob* job = process_(0x1, &ReportRecorder::Callback<CalibrationJob>, &recorder_, frame);
        ASSERT_NE(job, nullptr);
        ASSERT_TRUE(test_support::WaitUntil([this] { return sleepState_ >= 1; }));
        close_(job);
        // Copied at once, while the buffer is certainly still alive.
        const std::vector<std::int16_t> atClose(frame, frame + frame_.size());
        if (freeIt) delete[] frame;
        ASSERT_TRUE(test_support::WaitUntil([this] { return sleepState_ >= 2; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto reports = recorder_.All();
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back().text, "WRN: Calibration closed by time-out");
        // The dark frame (500) was subtracted in the worker, yet the caller's buffer still holds
        // 3000 everywhere.
        EXPECT_EQ(atClose, std::vector<std::int16_t>(frame_.size(), 3000)) << "the worker calibrates its own copy";
        if (!freeIt) {
            EXPECT_EQ(std::vector<std::int16_t>(frame, frame + frame_.size()), atClose);
            delete[] frame;
        }
    }
}

TEST_F(CalibrationExportsTest, LifecyclesWithRandomDelaysNeverTouchAFreedFrame)
{
    // Process, maybe abort, close at random moments; the frame is freed as
    // soon as the close returns.
    Load(320, 240, "NumParallelThreads=3\n", "[DeSpeckle]\nBPM_Enable=1\n");
    WriteFrame("dark.raw", Filled(300));
    WriteFrame("A00_02000.raw", Filled(1000));
    WriteFrame("A01_04000.raw", Filled(2100));
    std::vector<std::int16_t> map = Filled(0);
    for (std::size_t i = 0; i < map.size(); i += 37) map[i] = 255;
    WriteFrame("BPM.raw", map);
    // A fixed seed makes the delay and abort sequence the same on every run.
    std::mt19937 random(3);
    // Delays are up to 3000 microseconds before and after the optional abort, so the close lands
    // anywhere from before the first step to after the end.
    std::uniform_int_distribution<int> delay(0, 3000), coin(0, 1);
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        // Every tenth round the callback holds the worker past the close's
        // 2000 ms after the first step, so the close times out: after it no
        // report reaches the caller, and the worker that goes on once its
        // callback returns never touches the freed frame.
        const bool hang = round % 10 == 0;
        auto* frame = new std::int16_t[frame_.size()];
        std::fill(frame, frame + frame_.size(), std::int16_t{2500});
        sleepState_ = 0;
        sleepAfterFirstStepMs_ = hang ? 2300 : 0;
        CalibrationJob* job = process_(0xF, &ReportRecorder::Callback<CalibrationJob>, &recorder_, frame);
        ASSERT_NE(job, nullptr);
        if (hang) {
            ASSERT_TRUE(test_support::WaitUntil([this] { return sleepState_ >= 1; }));
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
            if (coin(random)) abort_(job);
            std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        }
        close_(job);
        // The count is taken right after the close; in hang rounds it must not grow afterwards.
        const std::size_t reports = recorder_.All().size();
        delete[] frame;
        if (hang) {
            EXPECT_EQ(recorder_.All().back().text, "WRN: Calibration closed by time-out");
            ASSERT_TRUE(test_support::WaitUntil([this] { return sleepState_ >= 2; }));
            // Time for the released worker to finish the rest of its run before the count is
            // compared.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            EXPECT_EQ(recorder_.All().size(), reports) << recorder_.Dump();
        }
        // Clears any hold that was not consumed, so it cannot carry into the next round.
        sleepAfterFirstStepMs_ = 0;
        recorder_.Clear();
    }
}

// Null handles are accepted by abort and close. A process call with no callback, record or frame
// gives no job.
TEST_F(CalibrationExportsTest, AbortAndCloseWithNull)
{
    Load(4, 4);
    EXPECT_EQ(abort_(nullptr), 0);
    close_(nullptr);
    EXPECT_EQ(process_(0, nullptr, nullptr, nullptr), nullptr);
}

}  // namespace
