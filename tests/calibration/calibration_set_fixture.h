// A calibration-set context on a temporary directory, with the log written
// into it so a test can read the lines the tools produced.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "calibration/set/calibration_set_context.h"
#include "frame/log.h"
#include "frame/settings.h"
#include "support/temp_dir.h"

namespace calibration_test {

// Test base for calibration-set code. MakeSet must run first in each test, because every helper
// reads the frame size, the calibration directory or the open log from the context it fills in.
// Frames and log lines then go into a temporary directory that is removed with the fixture.
class CalibrationSetFixture : public testing::Test {
protected:
    // A width x height frame without margins; the log is open as "t".
    void MakeSet(int width, int height)
    {
        ASSERT_TRUE(dir.Ok());
        settings.numParallelThreads = 2;
        ctx.width = width;
        ctx.height = height;
        ctx.settings = &settings;
        ctx.homePath = dir.Path() + "/";
        // CAL lies below the home path and is created here, so WriteFrame can write into it before
        // any code under test runs.
        ctx.calibrationDir = dir.Path() + "/CAL/";
        ctx.log = &log;
        std::filesystem::create_directories(dir.File("CAL"));
        // The tag "t" must match the "Log/t00.log" file that LogText reads.
        log.Open(ctx.homePath, 1, "t");
    }
    std::vector<std::int16_t> Flat(std::int16_t value) const
    {
        return std::vector<std::int16_t>(ctx.Pixels(), value);
    }
    std::int16_t& At(std::vector<std::int16_t>& f, int x, int y) const
    {
        // Row-major index, computed in size_t so that y times width cannot overflow int.
        return f[static_cast<std::size_t>(y) * static_cast<std::size_t>(ctx.width) + static_cast<std::size_t>(x)];
    }
    void WriteFrame(const std::string& name, const std::vector<std::int16_t>& pixels) const
    {
        // Frames are stored as the raw bytes of their int16 samples, two bytes each, in host byte
        // order.
        test_support::WriteText(ctx.calibrationDir + name,
                                std::string(reinterpret_cast<const char*>(pixels.data()), pixels.size() * 2));
    }
    std::vector<std::int16_t> ReadFrame(const std::string& name) const
    {
        const std::string bytes = test_support::ReadText(ctx.calibrationDir + name);
        // A file shorter than a frame gives a shorter vector, and an odd last byte is dropped.
        // Tests catch both by comparing sizes.
        std::vector<std::int16_t> pixels(bytes.size() / 2);
        std::memcpy(pixels.data(), bytes.data(), pixels.size() * 2);
        return pixels;
    }
    std::string LogText()
    {
        // Flush first, or lines still buffered in the log would be missing from the file.
        log.Flush();
        return test_support::ReadText(dir.File("Log/t00.log"));
    }
    // The appended newline means that text which is only the start of a longer logged line does
    // not match.
    bool Logged(const std::string& line) { return LogText().find(line + "\n") != std::string::npos; }

    test_support::TempDir dir;
    kordex::LibrarySettings settings;
    kordex::Log log;
    kordex::CalibrationSetContext ctx;
};

}  // namespace calibration_test
