// One QApplication for the whole test program, on the offscreen platform,
// made before the first test and kept to the end.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <memory>

namespace kordex::service_ui {

class QtTestApplication : public testing::Environment {
public:
    void SetUp() override
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        if (QApplication::instance() == nullptr) app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[16] = "service_ui_test";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

}  // namespace kordex::service_ui

namespace kordex::service_ui {

inline testing::Environment* const kQtTestApplication = testing::AddGlobalTestEnvironment(new QtTestApplication);

}  // namespace kordex::service_ui
