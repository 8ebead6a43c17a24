// A small image with a StageContext around it that records every report and
// dump, for calling the processing stages directly.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/profile_file.h"
#include "processing/stage_context.h"
#include "support/report_recorder.h"
#include "support/temp_dir.h"

namespace test_support {

class StageFixture {
public:
    StageFixture(int width, int height, int threads = 2) : image(static_cast<std::size_t>(width) * height, 0)
    {
        ctx.image = image.data();
        ctx.width = width;
        ctx.height = height;
        ctx.threads = threads;
        ctx.abortState = &abortState;
        ctx.params = &params;
        ctx.settings = &settings;
        ctx.report = reports.Sink();
        ctx.dump = [this](const std::string& name, const std::int16_t* buffer) {
            dumps.push_back(name);
            dumped[name].assign(buffer, buffer + image.size());
        };
    }

    std::int16_t& At(int x, int y) { return image[static_cast<std::size_t>(y) * ctx.width + x]; }
    // Takes pixels (width x height, as made) as the image.
    void SetImage(std::vector<std::int16_t> pixels)
    {
        image = std::move(pixels);
        ctx.image = image.data();
    }

    std::vector<std::int16_t> image;
    std::int32_t abortState = 0;
    kordex::IpParams params;
    kordex::LibrarySettings settings;
    kordex::StageContext ctx;
    ReportRecorder reports;
    std::vector<std::string> dumps;
    std::map<std::string, std::vector<std::int16_t>> dumped;
};

// A settings file at path holding text, and its accessor on section.
inline platform::ProfileFile ProfileOnSection(const std::string& path, const std::string& text, const char* section)
{
    WriteText(path, text);
    platform::ProfileFile profile(path);
    profile.SetSection(section);
    return profile;
}

}  // namespace test_support
