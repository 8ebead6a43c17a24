// The exports when the memory for a frame cannot be had: this program's own
// operator new, which the library reaches through the process's symbol
// lookup, refuses large requests on demand. Every export that needs a
// frame-sized buffer reports the failure and returns its failure value;
// nothing throws out of the library, and the library works again once the
// memory is there.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <string>
#include <vector>

#include "kordex.h"
#include "platform/text.h"
#include "support/failing_allocations.h"
#include "support/report_recorder.h"
#include "support/wait_until.h"
#include "virtual_library_fixture.h"

namespace {

using test_support::ReportRecorder;

constexpr int W = 910, H = 688;
// Above every text and record the library allocates, below a frame.
constexpr std::size_t kLargeRequest = 256 * 1024;

class AllocationFailureTest : public test_support::VirtualLibraryFixture {
protected:
    void SetUp() override
    {
        Load(platform::Format("FrameWidth=%d\nFrameHeight=%d\n[IP1]\nCaption=x\n[IP301]\nCaption=y\n", W, H),
             "memory");
    }
    void TearDown() override
    {
        test_support::g_failAllocationsFrom = 0;
        test_support::g_failOnOtherThreads = false;
        VirtualLibraryFixture::TearDown();
    }

    ReportRecorder rec_;
};

TEST_F(AllocationFailureTest, JobsWithoutMemoryForTheirFrameAreRefusedAndTheNextOneRuns)
{
    ExpectJobsRefusedThenNextRun(
        [](bool fail) { test_support::g_failAllocationsFrom = fail ? kLargeRequest : 0; },
        static_cast<std::size_t>(W) * H, {1, 301}, "std::bad_alloc");
}

TEST_F(AllocationFailureTest, AWorkerWithoutMemoryEndsItsJobWithAnError)
{
    // The exports copy the caller's frame on the caller's thread; the
    // workers' own buffers cannot be had. Each job ends with an error
    // report, and the caller can close it.
    auto calibrate = Bind<CalibrationJob* (*)(uint32_t, KX_Callback, void*, int16_t*)>("KXC_Process");
    auto closeCalibration = Bind<void (*)(CalibrationJob*)>("KXC_Close");
    auto process = Bind<ProcessingJob* (*)(int32_t, KX_Callback, void*, int16_t*, int32_t)>("KXIP_Process");
    auto closeProcessing = Bind<void (*)(ProcessingJob*)>("KXIP_Close");
    // The worker's last act is the running word 0, after its last report.
    auto ended = [](std::int32_t& word) {
        return test_support::WaitUntil([&word] { return std::atomic_ref<std::int32_t>(word).load() == 0; });
    };
    std::vector<std::int16_t> frame(static_cast<std::size_t>(W) * H, 1000);
    test_support::g_failOnOtherThreads = true;
    test_support::g_failAllocationsFrom = kLargeRequest;
    // Offset and gain need their own frames; processing mode 1 and the
    // internal auxiliary chain need their working images.
    CalibrationJob* job = calibrate(0x0F, nullptr, nullptr, frame.data());
    ASSERT_NE(job, nullptr);
    ASSERT_TRUE(ended(job->runningWord));
    EXPECT_EQ(job->kind, KX_REPORT_ERROR);
    EXPECT_EQ(std::string(job->text), "Calibration failed: std::bad_alloc");
    closeCalibration(job);
    const struct {
        int mode;
        const char* text;
    } cases[] = {{1, "IP failed: std::bad_alloc"}, {301, "Aux IP internal fault"}};  // 301: its message 331
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        ProcessingJob* ip = process(7, nullptr, nullptr, frame.data(), c.mode);
        ASSERT_NE(ip, nullptr);
        ASSERT_TRUE(ended(ip->runningState));
        EXPECT_EQ(ip->kind, KX_REPORT_ERROR);
        EXPECT_EQ(ip->code, KX_EVENT_ERROR);
        EXPECT_EQ(std::string(ip->text), c.text);
        closeProcessing(ip);
    }
}

TEST_F(AllocationFailureTest, AReadOutWithoutMemoryForItsFrameEndsWithAnError)
{
    // The read-out thread needs its frame-sized buffers once it runs: without
    // them the frame ends with an error report, and the next one is taken.
    auto connect = Bind<AcqStatus* (*)(int32_t, KX_Callback, void*, int16_t*, int32_t)>("KXACQ_Connect");
    auto start = Bind<int32_t (*)(AcqStatus*)>("KXACQ_StartFrame");
    auto close = Bind<void (*)(AcqStatus*)>("KXACQ_Close");
    std::vector<std::int16_t> frame(static_cast<std::size_t>(W) * H);
    for (const bool fail : {true, false}) {
        SCOPED_TRACE(fail ? "without memory" : "with memory again");
        AcqStatus* acq = connect(0, &ReportRecorder::Callback<AcqStatus>, &rec_, frame.data(), 0);
        ASSERT_NE(acq, nullptr);
        test_support::g_failAllocationsFrom = fail ? kLargeRequest : 0;
        ASSERT_EQ(start(acq), 1);
        ASSERT_TRUE(rec_.WaitForEnd());
        test_support::g_failAllocationsFrom = 0;
        const test_support::Report last = rec_.All().back();
        EXPECT_EQ(last.kind, fail ? KX_REPORT_ERROR : KX_REPORT_INFO) << rec_.Dump();
        if (fail) {
            EXPECT_EQ(last.text, "ERR: Can't read the frame: std::bad_alloc");
        }
        close(acq);
        EXPECT_EQ(std::string(acq->text), "Acquisition closed");
        rec_.Clear();
    }
}

}  // namespace
