// The exports when no thread can be started: this program's own
// pthread_create, which the library reaches through the process's symbol
// lookup, fails on request. Every start export reports the failure and
// returns its failure value; nothing throws out of the library, and the
// library works again once threads can be had.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

#include "kordex.h"
#include "support/failing_threads.h"
#include "support/report_recorder.h"
#include "virtual_library_fixture.h"

namespace {


class ThreadFailureTest : public test_support::VirtualLibraryFixture {
protected:
    void SetUp() override { Load("FrameWidth=40\nFrameHeight=30\n[IP1]\nCaption=x\n", "threads"); }
    void TearDown() override
    {
        test_support::g_failThreads = false;
        VirtualLibraryFixture::TearDown();
    }
};

TEST_F(ThreadFailureTest, AReadOutThatCannotStartIsAFailedStart)
{
    auto connect = Bind<AcqStatus* (*)(int32_t, KX_Callback, void*, int16_t*, int32_t)>("KXACQ_Connect");
    auto start = Bind<int32_t (*)(AcqStatus*)>("KXACQ_StartFrame");
    auto close = Bind<void (*)(AcqStatus*)>("KXACQ_Close");
    std::vector<std::int16_t> frame(40 * 30);
    test_support::ReportRecorder reports;
    AcqStatus* acq = connect(1, &test_support::ReportRecorder::Callback<AcqStatus>, &reports, frame.data(), 0);
    ASSERT_NE(acq, nullptr);
    test_support::g_failThreads = true;
    EXPECT_EQ(start(acq), 0);
    test_support::g_failThreads = false;
    EXPECT_EQ(acq->kind, KX_REPORT_ERROR);
    EXPECT_EQ(std::string(acq->text).rfind("ERR: Can't start the read-out: ", 0), 0u) << acq->text;
    close(acq);
    EXPECT_EQ(std::string(acq->text), "Acquisition closed");
}

TEST_F(ThreadFailureTest, JobsThatCannotStartAreRefusedAndTheNextOneRuns)
{
    ExpectJobsRefusedThenNextRun([](bool fail) { test_support::g_failThreads = fail; }, 40 * 30, {1}, "");
}

}  // namespace
