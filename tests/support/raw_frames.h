// Raw frames for tests: a frame written or read whole, failing the test
// when the file cannot be.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/raw_file.h"

namespace test_support {

inline void WriteFrame(const std::string& path, const std::vector<std::int16_t>& frame)
{
    ASSERT_TRUE(platform::WriteRawFile(path, frame.data(), frame.size() * sizeof(std::int16_t), nullptr)) << path;
}

// pixels samples of value.
inline void WriteFrame(const std::string& path, std::size_t pixels, int value)
{
    WriteFrame(path, std::vector<std::int16_t>(pixels, static_cast<std::int16_t>(value)));
}

inline std::vector<std::int16_t> ReadFrame(const std::string& path, std::size_t pixels)
{
    std::vector<std::int16_t> frame(pixels);
    const auto bytes = static_cast<std::int64_t>(pixels * sizeof(std::int16_t));
    EXPECT_TRUE(platform::ReadRawFile(path, frame.data(), bytes, static_cast<std::size_t>(bytes), nullptr)) << path;
    return frame;
}

}  // namespace test_support
