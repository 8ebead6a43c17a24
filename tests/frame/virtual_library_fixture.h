// A fixture that loads libkordex.so on the virtual sensor at the test time
// scale, with the test's own settings file and a log of its own, and unloads
// it after the test.
#pragma once

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "kordex.h"
#include "support/bind_symbol.h"
#include "support/temp_dir.h"

namespace test_support {

class VirtualLibraryFixture : public testing::Test {
protected:
    // Loads the library with [Settings] HomeDir = the test's folder, then
    // settings (more keys of [Settings] and further sections), and opens the
    // log "<logName>00.log".
    void Load(const std::string& settings, const char* logName)
    {
        ASSERT_TRUE(dir_.Ok());
        setenv("KORDEX_SENSOR_LINK", "virtual", 1);
        setenv("KORDEX_TEST_TIME_SCALE", "0.05", 1);
        WriteText(dir_.File("kordex.ini"), "[Settings]\nHomeDir=" + dir_.Path() + "\n" + settings);
        setenv("KORDEX_INI", dir_.File("kordex.ini").c_str(), 1);
        handle_ = dlopen(KORDEX_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
        logName_ = logName;
        Bind<void (*)(const char*, int32_t, const char*)>("KX_LogOpen")(nullptr, 1, logName);
    }
    void TearDown() override
    {
        if (handle_) dlclose(handle_);
        unsetenv("KORDEX_SENSOR_LINK");
        unsetenv("KORDEX_TEST_TIME_SCALE");
    }
    template <typename F>
    F Bind(const char* name)
    {
        return BindSymbol<F>(handle_, name);
    }
    // The log so far.
    std::string Log()
    {
        Bind<void (*)()>("KX_LogFlush")();
        return ReadText(dir_.File("Log/" + logName_ + "00.log"));
    }

    // While fault(true) holds, a calibration job and a processing job of
    // every mode in modes are refused (NULL) on a frame of pixels samples,
    // and the log says "Can't start calibration: <why>" and "Can't start
    // image processing: <why>"; after fault(false) the next two jobs run.
    void ExpectJobsRefusedThenNextRun(const std::function<void(bool)>& fault, std::size_t pixels,
                                      const std::vector<int>& modes, const std::string& why)
    {
        auto calibrate = Bind<CalibrationJob* (*)(uint32_t, KX_Callback, void*, int16_t*)>("KXC_Process");
        auto closeCalibration = Bind<void (*)(CalibrationJob*)>("KXC_Close");
        auto process = Bind<ProcessingJob* (*)(int32_t, KX_Callback, void*, int16_t*, int32_t)>("KXIP_Process");
        auto closeProcessing = Bind<void (*)(ProcessingJob*)>("KXIP_Close");
        std::vector<std::int16_t> frame(pixels, 1000);
        fault(true);
        EXPECT_EQ(calibrate(0, nullptr, nullptr, frame.data()), nullptr);
        for (const int mode : modes) EXPECT_EQ(process(0, nullptr, nullptr, frame.data(), mode), nullptr) << mode;
        fault(false);
        const std::string log = Log();
        EXPECT_NE(log.find("ERR: Can't start calibration: " + why), std::string::npos) << log;
        EXPECT_NE(log.find("ERR: Can't start image processing: " + why), std::string::npos) << log;

        CalibrationJob* job = calibrate(0, nullptr, nullptr, frame.data());
        ASSERT_NE(job, nullptr);
        closeCalibration(job);
        ProcessingJob* ip = process(0, nullptr, nullptr, frame.data(), modes.front());
        ASSERT_NE(ip, nullptr);
        closeProcessing(ip);
    }

    TempDir dir_;
    void* handle_ = nullptr;
    std::string logName_;
};

}  // namespace test_support
