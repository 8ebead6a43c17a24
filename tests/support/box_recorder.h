// BoxRecorder: for the life of the object every message box is recorded
// and answered as scripted (OK unless told otherwise), so no test waits for
// a person.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/message_box.h"

namespace test_support {

class BoxRecorder {
public:
    explicit BoxRecorder(platform::BoxAnswer answer = platform::BoxAnswer::Ok) : answer_(answer)
    {
        previous_ = platform::SetMessageBoxHandler([this](const platform::MessageBoxRequest& r) {
            std::lock_guard<std::mutex> lock(mutex_);
            boxes_.push_back(r);
            return answer_;
        });
    }
    ~BoxRecorder() { platform::SetMessageBoxHandler(previous_); }
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;

    void Answer(platform::BoxAnswer answer)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        answer_ = answer;
    }
    std::vector<platform::MessageBoxRequest> Boxes()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return boxes_;
    }
    // The texts shown, in order.
    std::vector<std::string> Texts()
    {
        std::vector<std::string> texts;
        for (const auto& box : Boxes()) texts.push_back(box.text);
        return texts;
    }

private:
    std::mutex mutex_;
    platform::BoxAnswer answer_;
    std::vector<platform::MessageBoxRequest> boxes_;
    platform::MessageBoxHandler previous_;
};

}  // namespace test_support
