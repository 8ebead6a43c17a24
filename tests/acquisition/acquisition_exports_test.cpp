// The acquisition exports as a caller sees them, with the virtual sensor:
// libkordex.so loaded at run time with a settings file of the test's own,
// the time constants scaled down.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "kordex.h"
#include "support/bind_symbol.h"
#include "support/report_recorder.h"
#include "support/temp_dir.h"

namespace {

using test_support::ReadText;
using test_support::Report;
using test_support::ReportRecorder;
using test_support::TempDir;
using test_support::WriteText;

using ConnectFn = AcqStatus* (*)(int32_t, KX_Callback, void*, int16_t*, int32_t);
using HandleFn = int32_t (*)(AcqStatus*);
using CloseFn = void (*)(AcqStatus*);
using VendorFn = int32_t (*)(AcqStatus*, int32_t, int32_t, int32_t);

// Each test loads the library with dlopen through Load, binds its exports by name, and drives them
// with a ReportRecorder as the callback target and frame_ as the caller's image buffer. Tests that
// need a second library instance call Unload and Load again.
class AcquisitionExportsTest : public testing::Test {
protected:
    // Frame width and height in pixels. frame_ is sized W x H unless a test asks for another
    // height.
    static constexpr int W = 910, H = 688;

    void SetUp() override
    {
        // Both variables are set for every test and removed again in TearDown. That way a test
        // that unsets the time scale, as the closed-by-timeout test does, does not affect the next
        // one.
        setenv("KORDEX_TEST_TIME_SCALE", "0.05", 1);
        setenv("KORDEX_SENSOR_LINK", "virtual", 1);
        frame_.assign(static_cast<std::size_t>(W) * H, 0);
    }
    void TearDown() override
    {
        // Unloads before clearing the variables. Unload is a no-op when a test has already
        // unloaded.
        Unload();
        unsetenv("KORDEX_TEST_TIME_SCALE");
        unsetenv("KORDEX_SENSOR_LINK");
    }

    // settings: extra [Settings] lines; sensor: [Virtual Sensor] lines.
    void Load(const std::string& settings, const std::string& sensor = "", const TempDir* dir = nullptr)
    {
        // A test passes another TempDir to get a fresh home directory. This lets a later phase
        // check that a file is absent without finding one left behind by an earlier phase.
        const TempDir& d = dir ? *dir : dir_;
        ASSERT_TRUE(d.Ok());
        home_ = d.File("home/");
        std::filesystem::create_directories(home_);
        ini_ = d.File("kordex.ini");
        // The first matching key wins: the test's own lines come before the defaults.
        WriteText(ini_, "[Settings]\nHomeDir=" + home_ + "\n" + settings + "\n[Virtual Sensor]\n" + sensor +
                            "\nShotDelayMs=0\nStreamMBps=200\n");
        setenv("KORDEX_INI", ini_.c_str(), 1);
        // RTLD_NOW resolves every symbol at load time, so a missing export fails here rather than
        // at its first call.
        handle_ = dlopen(KORDEX_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
        connect = Bind<ConnectFn>("KXACQ_Connect");
        start = Bind<HandleFn>("KXACQ_StartFrame");
        abort = Bind<HandleFn>("KXACQ_Abort");
        close = Bind<CloseFn>("KXACQ_Close");
        vendor = Bind<VendorFn>("KXACQ_VendorCommand");
        auto logOpen = Bind<void (*)(const char*, int32_t, const char*)>("KX_LogOpen");
        // Opens the library's log under the name "acq". LogText reads the matching file,
        // Log/acq00.log.
        logOpen(nullptr, 1, "acq");
    }
    void Unload()
    {
        // The handle is cleared so that a repeated Unload, or the one in TearDown, does nothing.
        if (handle_) dlclose(handle_);
        handle_ = nullptr;
    }
    template <typename F>
    F Bind(const char* name)
    {
        return test_support::BindSymbol<F>(handle_, name);
    }
    AcqStatus* Connect(int32_t flags, int32_t vReset = 0)
    {
        // frame_ must already have the size the library will fill. vReset 0 keeps the voltage from
        // the settings, as the first two ResetVoltage cases show.
        return connect(flags, &ReportRecorder::Callback<AcqStatus>, &rec_, frame_.data(), vReset);
    }
    std::string LogText()
    {
        // Flushes first, so that lines still buffered in the library reach the file before it is
        // read.
        Bind<void (*)()>("KX_LogFlush")();
        return ReadText(home_ + "Log/acq00.log");
    }
    int Missing() const
    {
        int n = 0;
        // Counts pixels holding 0x8000. frame_ starts as zeros, so this value can only come from
        // the library, which marks undelivered pixels with it.
        for (std::int16_t v : frame_) n += v == static_cast<std::int16_t>(0x8000);
        return n;
    }

    TempDir dir_;
    std::string home_, ini_;
    void* handle_ = nullptr;
    ReportRecorder rec_;
    std::vector<std::int16_t> frame_;
    // The pointers are rebound on every Load and are only valid while the library stays loaded.
    ConnectFn connect = nullptr;
    HandleFn start = nullptr, abort = nullptr;
    CloseFn close = nullptr;
    VendorFn vendor = nullptr;
};

TEST_F(AcquisitionExportsTest, CompleteDarkFrame)
{
    // Noise=0 lets the frame mean be checked against the dark offset within a narrow band.
    Load("", "Noise=0");
    AcqStatus* acq = Connect(0);
    ASSERT_NE(acq, nullptr);
    EXPECT_TRUE(rec_.Has("device PID 2001 interface 0 connection OK"));
    EXPECT_TRUE(rec_.Has("initialized VReset=3.30V (2:ABh)"));
    rec_.Clear();
    ASSERT_EQ(start(acq), 1);
    ASSERT_TRUE(rec_.WaitForEnd());
    close(acq);

    const std::vector<Report> seen = rec_.All();
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen.front().code, 21);
    EXPECT_EQ(seen.front().kind, 1);
    EXPECT_EQ(seen.front().progress, 0);
    EXPECT_EQ(seen.front().text, "Acqusition flags=0h PRX-APS");
    // Every report between the opening one and the last two is a page report. The last of them
    // carries progress 100, and then come the completion report and the close report.
    int pages = 0;
    for (std::size_t i = 1; i + 2 < seen.size(); ++i) {
        EXPECT_EQ(seen[i].code, 22) << i;
        EXPECT_EQ(seen[i].text, "");
        ++pages;
    }
    // 1,254,916 bytes split into reads of 65,536 bytes need 20 reads, the last one partial.
    EXPECT_EQ(pages, 20) << "1,254,916 bytes in reads of 65,536";
    EXPECT_EQ(seen[seen.size() - 3].progress, 100);
    const Report& done = seen[seen.size() - 2];
    EXPECT_EQ(done.code, 21);
    EXPECT_EQ(done.kind, 0);
    EXPECT_EQ(done.progress, 255);
    EXPECT_EQ(done.lines, H);
    EXPECT_EQ(done.text.rfind("Acquisition complete in ", 0), 0u) << done.text;
    EXPECT_EQ(done.text.back(), 'c');
    EXPECT_EQ(seen.back().code, 2);
    EXPECT_EQ(seen.back().text, "Acquisition closed");
    EXPECT_EQ(seen.back().state, 0);

    EXPECT_EQ(Missing(), 0);
    double sum = 0;
    for (std::int16_t v : frame_) sum += v;
    EXPECT_NEAR(sum / frame_.size(), 240.0, 40.0) << "a dark frame reads the dark offset";
    const std::string log = LogText();
    EXPECT_NE(log.find("WRN: virtual sensor: simulated dark frame"), std::string::npos) << log;
}

TEST_F(AcquisitionExportsTest, MissingLastLineIsPrematureEof)
{
    Load("", "MissingLines=687");
    AcqStatus* acq = Connect(0);
    ASSERT_NE(acq, nullptr);
    ASSERT_EQ(start(acq), 1);
    ASSERT_TRUE(rec_.WaitForEnd());
    EXPECT_EQ(acq->state, -1);
    const std::vector<Report> seen = rec_.All();
    const Report& error = seen.back();
    EXPECT_EQ(error.kind, 2);
    EXPECT_EQ(error.code, 20);
    EXPECT_EQ(error.stage, 3);
    EXPECT_EQ(error.text, "ERR: Premature EOF Read 626546 words SOL=686");
    close(acq);
}

TEST_F(AcquisitionExportsTest, StreamWithoutEndMarker)
{
    struct Case {
        const char* sensor;
        const char* text;
    } cases[] = {
        {"EndMarker=0", "ERR: Time-out in read-out operation Read 627456 words SOL=687"},
        {"StallAfterPages=5", "ERR: Time-out in read-out operation Read 163840 words SOL=179"},
        {"RunOn=1", "ERR: Transport stream parsing code #-1 Read 720896 words SOL=687"},
    };
    // Each case reloads the library from a rewritten ini file and unloads it again at the end, so
    // no case inherits another's sensor settings.
    for (const Case& c : cases) {
        rec_.Clear();
        Load("", c.sensor);
        AcqStatus* acq = Connect(0);
        ASSERT_NE(acq, nullptr);
        ASSERT_EQ(start(acq), 1);
        ASSERT_TRUE(rec_.WaitForEnd());
        EXPECT_EQ(rec_.All().back().text, c.text) << c.sensor;
        EXPECT_EQ(acq->state, -1);
        close(acq);
        Unload();
    }
}

TEST_F(AcquisitionExportsTest, AbortBeforeTheShotEndsAtOnceWithoutFinalReport)
{
    // The shot is delayed far beyond the test's run, so the read-out is still waiting when abort
    // is called. The abort must end it within 2.5 s.
    Load("", "ShotDelayMs=600000");
    AcqStatus* acq = Connect(1);
    ASSERT_NE(acq, nullptr);
    ASSERT_EQ(start(acq), 1) << "a bright frame sends no start request without Bright61";
    ASSERT_TRUE(rec_.WaitFor([](const Report& s) { return s.code == 21; }));
    EXPECT_EQ(rec_.All().back().text, "Acqusition flags=1h PRX-APS");
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(abort(acq), 1);
    close(acq);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(2500));
    std::vector<std::string> texts;
    // Code-20 reports are left out of the comparison. What must remain is exactly the start, the
    // abort error and the close, with no completion report.
    for (const Report& s : rec_.All())
        if (s.code != 20) texts.push_back(s.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Acqusition flags=1h PRX-APS", "ERR: Abort acquisition",
                                               "Acquisition closed"}));
    for (const Report& s : rec_.All()) {
        if (s.text != "ERR: Abort acquisition") continue;
        EXPECT_EQ(s.code, 1);
        EXPECT_EQ(s.kind, 2);
        EXPECT_EQ(s.stage, 0);
        EXPECT_EQ(s.state, -1);
    }
}

TEST_F(AcquisitionExportsTest, SecondStartWhileReadingIsRefused)
{
    Load("", "ShotDelayMs=600000");
    AcqStatus* acq = Connect(1);
    ASSERT_NE(acq, nullptr);
    ASSERT_EQ(start(acq), 1);
    ASSERT_TRUE(rec_.WaitFor([](const Report& s) { return s.code == 21; }));
    // The second start still returns 1. Its refusal arrives only as a kind-2 report, and that
    // error also ends the first read-out.
    ASSERT_EQ(start(acq), 1);
    ASSERT_TRUE(rec_.WaitFor([](const Report& s) { return s.kind == 2; }));
    bool found = false;
    for (const Report& s : rec_.All())
        if (s.kind == 2) {
            EXPECT_EQ(s.text, "ERR: Internal error. Simultaneous acquisition are not supported");
            EXPECT_EQ(s.code, 20);
            EXPECT_EQ(s.stage, 3);
            found = true;
        }
    EXPECT_TRUE(found);
    close(acq);
    EXPECT_EQ(rec_.All().back().text, "Acquisition closed") << "the error also stops the first read-out";
}

TEST_F(AcquisitionExportsTest, ResetVoltageOfSettingAndOverride)
{
    struct Case {
        const char* settings;
        int override;
        const char* step;
        const char* code;
        const char* text;
    } cases[] = {
        {"VReset=330", 0, "vendor cmd 80,E02,0", "vendor cmd AB,0,0", "initialized VReset=3.30V (2:ABh)"},
        {"VReset=600", 0, "vendor cmd 80,E03,0", "vendor cmd B3,0,0", "initialized VReset=6.00V (3:B3h)"},
        {"VReset=330", 511, "vendor cmd 80,E02,0", "vendor cmd AB,0,0", "initialized VReset=3.30V (2:ABh)"},
        {"VReset=330", 762, "vendor cmd 80,E00,0", "vendor cmd BC,0,0", "initialized VReset=2.50V (0:BCh)"},
    };
    for (const Case& c : cases) {
        rec_.Clear();
        // DebugAcqDump=1 makes each vendor command appear as a report, so the whole set-up
        // sequence can be compared. Each case reloads the library to read its own VReset setting.
        Load(std::string(c.settings) + "\nDebugAcqDump=1");
        AcqStatus* acq = Connect(0, c.override);
        ASSERT_NE(acq, nullptr) << c.settings;
        const std::vector<std::string> texts = rec_.Texts();
        const std::vector<std::string> expected = {"device PID 2001 interface 0 connection OK",
                                                   "vendor cmd B0,0,0", c.step, c.code, "vendor cmd B0,0,0",
                                                   "vendor cmd 50,0,0", "vendor cmd AA,0,0", c.text};
        EXPECT_EQ(texts, expected) << c.settings << " " << c.override;
        close(acq);
        Unload();
    }
}

TEST_F(AcquisitionExportsTest, DiscoveryRulesAndFailures)
{
    struct Case {
        const char* settings;
        const char* sensor;
        const char* text;  // the connect's only report on failure, or its success line
        bool connects;
    } cases[] = {
        {"PID=xyz", "", "device PID 2001 interface 0 connection OK", true},
        {"PID=2001", "DevicePath=usb#vid_1209&pid_2001#001-1", "device PID 2001 interface 0 connection OK", true},
        {"PID=2001", "OtherDevices=2", "device PID 2001 interface 2 connection OK", true},
        {"PID=2002", "ProductId=2001\nOtherDevices=1", "ERR: PID2002 no interface #2 (check connection)", false},
        {"", "Fault=missing", "ERR: PID2001 no interface #0 (check connection)", false},
        {"", "Fault=unreadable", "ERR: PID2001 wrong interface #0 (check USB-drivers)", false},
        {"", "Fault=busy", "ERR: Can't create file usb#VID_1209&PID_2001#001-1 (device is used)", false},
        {"", "Fault=no_driver", "ERR: Can't request class 6b1d8e52-3f4a-4c2e-9a71 (no driver installed)", false},
    };
    // A failed connect must give exactly one report, with state -1 and stage 1. close is called
    // even when the handle is null.
    for (const Case& c : cases) {
        rec_.Clear();
        Load(c.settings, c.sensor);
        AcqStatus* acq = Connect(0);
        EXPECT_EQ(acq != nullptr, c.connects) << c.sensor;
        const std::vector<Report> seen = rec_.All();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.front().text, c.text) << c.settings << " " << c.sensor;
        if (!c.connects) {
            EXPECT_EQ(seen.size(), 1u);
            EXPECT_EQ(seen.front().state, -1);
            EXPECT_EQ(seen.front().stage, 1);
        }
        close(acq);
        Unload();
    }
}

TEST_F(AcquisitionExportsTest, FailedSetUpClosesTheAcquisition)
{
    // FailRequest=50 makes vendor command 50 fail during set-up. Connect then returns null after
    // reporting the failed command and the close.
    Load("", "FailRequest=50");
    EXPECT_EQ(Connect(0), nullptr);
    const std::vector<std::string> texts = rec_.Texts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[texts.size() - 2], "ERR: vendor cmd 50,0,0");
    EXPECT_EQ(texts.back(), "Acquisition closed");
}

TEST_F(AcquisitionExportsTest, VendorCommandsAreAnsweredLikeTheDevice)
{
    Load("");
    AcqStatus* acq = Connect(0);
    ASSERT_NE(acq, nullptr);
    rec_.Clear();
    // A null handle still reaches the open device. Command 50 fails, as the message notes, while
    // B0 succeeds; once the device is closed, B0 fails too.
    EXPECT_EQ(vendor(nullptr, 0x50, 0, 0), 0) << "power without a latched code fails";
    EXPECT_EQ(rec_.Texts(), std::vector<std::string>{"ERR: vendor cmd 50,0,0"});
    EXPECT_EQ(vendor(nullptr, 0xB0, 0, 0), 1);
    close(acq);
    rec_.Clear();
    EXPECT_EQ(vendor(nullptr, 0xB0, 0, 0), 0) << "no device open";
}

TEST_F(AcquisitionExportsTest, FailedStartRequestStartsNothing)
{
    Load("", "FailRequest=60");
    AcqStatus* acq = Connect(0);
    ASSERT_NE(acq, nullptr);
    // A failed start request returns 0 and reports the failed command. A null handle returns 0 as
    // well.
    EXPECT_EQ(start(acq), 0);
    EXPECT_EQ(rec_.All().back().text, "ERR: vendor cmd 60,0,0");
    EXPECT_EQ(start(nullptr), 0);
    close(acq);
}

TEST_F(AcquisitionExportsTest, OddByteCountIsWarnedAndDropped)
{
    // A 65535-byte read at page 3 is warned about, yet the frame still completes with no missing
    // pixels and progress 255.
    Load("", "OddBytesAtPage=3");
    AcqStatus* acq = Connect(0);
    ASSERT_NE(acq, nullptr);
    ASSERT_EQ(start(acq), 1);
    ASSERT_TRUE(rec_.WaitForEnd());
    EXPECT_TRUE(rec_.Has("WRN: Read odd number of bytes 65535 at page 3"));
    EXPECT_EQ(rec_.All().back().progress, 255);
    EXPECT_EQ(Missing(), 0);
    close(acq);
}

TEST_F(AcquisitionExportsTest, CloseKeepsAndLogsADeliveredFrameOnly)
{
    // SaveTempAcqFrame and LogAcqFramesNumBright make close write the bright frame to CAL and to
    // Log. The three phases check a good frame, a failed frame and a close during streaming.
    Load("SaveTempAcqFrame=1\nLogAcqFramesNumBright=2", "Noise=0");
    AcqStatus* acq = Connect(1);
    ASSERT_NE(acq, nullptr);
    ASSERT_EQ(start(acq), 1);
    ASSERT_TRUE(rec_.WaitForEnd());
    close(acq);
    const std::string bytes(reinterpret_cast<const char*>(frame_.data()), frame_.size() * 2);
    EXPECT_EQ(ReadText(home_ + "CAL/$a_rawbright.raw"), bytes);
    EXPECT_EQ(ReadText(home_ + "Log/$B00.raw"), bytes);
    Unload();

    TempDir other;
    Load("SaveTempAcqFrame=1\nLogAcqFramesNumBright=2", "MissingLines=687", &other);
    acq = Connect(1);
    ASSERT_NE(acq, nullptr);
    ASSERT_EQ(start(acq), 1);
    ASSERT_TRUE(rec_.WaitForEnd());
    close(acq);
    EXPECT_FALSE(std::filesystem::exists(home_ + "CAL/$a_rawbright.raw")) << "not after an error";
    EXPECT_FALSE(std::filesystem::exists(home_ + "Log/$B00.raw"));
    Unload();

    // A close that begins while the frame still streams decides once the
    // read-out has ended: the frame completes within the wait and is kept.
    TempDir third;
    rec_.Clear();
    // At 10 MBps the frame is still streaming when close is called. Close must wait until the
    // read-out ends, and then keep the completed frame.
    Load("SaveTempAcqFrame=1\nLogAcqFramesNumBright=2", "StreamMBps=10", &third);
    acq = Connect(1);
    ASSERT_NE(acq, nullptr);
    ASSERT_EQ(start(acq), 1);
    ASSERT_TRUE(rec_.WaitFor([](const Report& s) { return s.code == 22; })) << "the first page";
    close(acq);
    EXPECT_EQ(acq->progress, 255);
    EXPECT_EQ(ReadText(home_ + "Log/$B00.raw"),
              std::string(reinterpret_cast<const char*>(frame_.data()), frame_.size() * 2));
}

TEST_F(AcquisitionExportsTest, ReplayedDumpReproducesItsFrame)
{
    // The first run writes the raw pages as dumps. The second replays them in a fresh home with a
    // different seed. An identical frame shows that it was built from the dumps, not from the
    // generator.
    Load("DebugAcqDump=1");
    AcqStatus* acq = Connect(0);
    ASSERT_NE(acq, nullptr);
    ASSERT_EQ(start(acq), 1);
    ASSERT_TRUE(rec_.WaitForEnd());
    close(acq);
    EXPECT_TRUE(rec_.Has("Debug dump 19 data pages \"Log/$a*.bin\""));
    EXPECT_TRUE(rec_.Has("Read 627458 words (627458 data words) SOL=687 EOL=687 COL=909"))
        << "with DebugAcqDump the completion names the counts";
    const std::vector<std::int16_t> original = frame_;
    const std::string dumps = home_ + "Log";
    Unload();

    TempDir other;
    // The frame is reset to zeros so the comparison cannot pass on values left over from the first
    // run.
    frame_.assign(frame_.size(), 0);
    Load("", "ReplayDir=" + dumps + "\nSeed=99", &other);
    acq = Connect(0);
    ASSERT_NE(acq, nullptr);
    ASSERT_EQ(start(acq), 1);
    ASSERT_TRUE(rec_.WaitForEnd());
    close(acq);
    EXPECT_EQ(frame_, original);
}

TEST_F(AcquisitionExportsTest, DamagedFramesSayWhatIsMissing)
{
    // A lost line inside the frame: delivered, with a warning of its count.
    Load("", "MissingLines=100");
    AcqStatus* acq = Connect(0);
    ASSERT_NE(acq, nullptr);
    ASSERT_EQ(start(acq), 1);
    ASSERT_TRUE(rec_.WaitForEnd());
    EXPECT_EQ(rec_.All().back().progress, 255);
    // One missing line of 910 pixels gives 910 marker pixels. The frame is still delivered with
    // progress 255, and the same warning appears in a report and in the log.
    EXPECT_EQ(Missing(), W);
    EXPECT_TRUE(rec_.Has("WRN: frame delivered with 910 undelivered pixels")) << LogText();
    close(acq);
    EXPECT_NE(LogText().find("WRN: frame delivered with 910 undelivered pixels"), std::string::npos);
    Unload();

    // A whole frame says nothing of the kind.
    rec_.Clear();
    Load("", "");
    acq = Connect(0);
    ASSERT_NE(acq, nullptr);
    ASSERT_EQ(start(acq), 1);
    ASSERT_TRUE(rec_.WaitForEnd());
    // No report of a whole frame may start with "WRN: ".
    for (const Report& seen : rec_.All()) EXPECT_EQ(seen.text.rfind("WRN: ", 0), std::string::npos) << seen.text;
    close(acq);
}

TEST_F(AcquisitionExportsTest, AStreamOfMoreLinesThanTheFrameSaysSo)
{
    // The dumps of a 688-line frame replayed into a 600-line frame: the lines
    // beyond it are dropped, and the log says so.
    Load("DebugAcqDump=1");
    AcqStatus* acq = Connect(0);
    ASSERT_NE(acq, nullptr);
    ASSERT_EQ(start(acq), 1);
    ASSERT_TRUE(rec_.WaitForEnd());
    close(acq);
    const std::string dumps = home_ + "Log";
    Unload();

    TempDir other;
    rec_.Clear();
    // The library writes into the caller's buffer, so frame_ must shrink to the 600 lines that
    // FrameHeight announces.
    frame_.assign(static_cast<std::size_t>(W) * 600, 0);
    Load("FrameHeight=600", "ReplayDir=" + dumps, &other);
    acq = Connect(0);
    ASSERT_NE(acq, nullptr);
    ASSERT_EQ(start(acq), 1);
    ASSERT_TRUE(rec_.WaitForEnd());
    // Its pages run out first (they are counted for 600 lines), so it fails;
    // the warning says why.
    EXPECT_TRUE(rec_.Has("WRN: stream lines up to 682 exceed the frame height 600")) << LogText();
    EXPECT_EQ(rec_.All().back().kind, 2);
    close(acq);
}

TEST_F(AcquisitionExportsTest, ADarkFrameWhoseFirstPageNeverComesTimesOut)
{
    // A dark frame does not wait for the X-ray button, so it gets the read
    // time-out (15 s, scaled here) even before its first page.
    Load("", "StallAfterPages=0");
    AcqStatus* acq = Connect(0);
    ASSERT_NE(acq, nullptr);
    ASSERT_EQ(start(acq), 1);
    ASSERT_TRUE(rec_.WaitForEnd());
    EXPECT_EQ(rec_.All().back().text, "ERR: Time-out in read-out operation Read 0 words SOL=-1");
    close(acq);
}

TEST_F(AcquisitionExportsTest, TheFrameIsNeverTouchedAfterACloseThatTimedOut)
{
    // A slow stream at the real time scale: pages every quarter second keep
    // the read-out going for about five seconds, past the close's 3000 ms.
    // After the close neither the frame nor the callback hears of it again.
    unsetenv("KORDEX_TEST_TIME_SCALE");
    Load("", "StreamMBps=0.25");
    AcqStatus* acq = Connect(1);
    ASSERT_NE(acq, nullptr);
    ASSERT_EQ(start(acq), 1);
    ASSERT_TRUE(rec_.WaitFor([](const Report& s) { return s.code == 22; })) << "the first page";
    close(acq);
    // The snapshot of the frame and the report count are taken right after close. Any later write
    // or report within the 2.5 s wait would fail the checks.
    const std::vector<std::int16_t> atClose = frame_;
    const std::size_t reports = rec_.All().size();
    EXPECT_EQ(rec_.All().back().text, "WRN: Acquisition closed by timeout");
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(frame_, atClose);
    EXPECT_EQ(rec_.All().size(), reports) << rec_.All().back().text;
}

TEST_F(AcquisitionExportsTest, LifecyclesWithRandomDelaysNeverTouchAFreedFrame)
{
    // Connect, start, maybe abort, close at random moments; the frame is
    // freed as soon as the close returns.
    Load("", "StreamMBps=20");
    // The fixed seed makes the random rounds repeatable from run to run.
    std::mt19937 random(6);
    std::uniform_int_distribution<int> delay(0, 40), coin(0, 1);
    // In a holding round the callback keeps the read-out at its first page
    // past the close's 3000 ms, so the close times out.
    std::atomic<int> holdMs{0}, held{0};
    rec_.onReport = [&](const test_support::Report& r, void*) {
        if (r.code != KX_EVENT_DATA) return;
        // exchange(0) means only the first data report of a round sleeps. held shows the callback
        // entering the sleep (1) and leaving it (2).
        if (const int ms = holdMs.exchange(0); ms > 0) {
            held = 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            held = 2;
        }
    };
    for (int round = 0; round < 16; ++round) {
        SCOPED_TRACE(round);
        // Every fifth round is a dark frame whose close times out: after the
        // close no report reaches the caller, and the read-out that goes on
        // once the callback returns never touches the freed frame.
        const bool hold = round % 5 == 0;
        held = 0;
        holdMs = hold ? 3300 : 0;
        // A buffer of its own for each round, deleted as soon as close returns, so any later write
        // by the read-out would hit freed memory.
        auto* frame = new std::int16_t[frame_.size()];
        AcqStatus* acq = connect(hold ? 0 : coin(random), &ReportRecorder::Callback<AcqStatus>, &rec_, frame, 0);
        ASSERT_NE(acq, nullptr);
        if (hold) {
            ASSERT_EQ(start(acq), 1);
            ASSERT_TRUE(test_support::WaitUntil([&] { return held >= 1; }));
        } else {
            if (coin(random)) start(acq);
            std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
            if (coin(random)) abort(acq);
            std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
        }
        close(acq);
        const std::size_t reports = rec_.All().size();
        delete[] frame;
        if (hold) {
            EXPECT_EQ(std::string(acq->text), "WRN: Acquisition closed by timeout");
            ASSERT_TRUE(test_support::WaitUntil([&] { return held >= 2; }));
            // After the held callback returns, the read-out gets 200 ms in which it could still
            // report. The count must not change during that time.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            EXPECT_EQ(rec_.All().size(), reports) << rec_.Dump();
        }
        holdMs = 0;
        rec_.Clear();
    }
    rec_.onReport = nullptr;
}

}  // namespace
