// The get-image windows on the offscreen platform, run through the exports
// with the virtual sensor. The library makes its own QApplication for each
// call (the test program has none), as it does for a host without one.
// Error boxes are recorded by a message-box hook, so none ever blocks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "frame/library.h"
#include "kordex.h"
#include "platform/message_box.h"
#include "support/report_recorder.h"
#include "support/synthetic_image.h"
#include "support/temp_dir.h"
#include "ui/banner_window.h"
#include "ui/get_image_window.h"
#include "ui/qt_application.h"

namespace kordex::ui {
namespace {

using test_support::Report;
using test_support::ReportRecorder;
using test_support::TempDir;
using test_support::WriteText;

// Drives the get-image windows end to end through the exported KX_ calls, with a virtual sensor
// set up by one shared settings file. The global environment sets the process variables and writes
// that file before any test runs. Each test then clears the acquisition, calibration and
// processing settings and rewrites [Virtual Sensor]. It swaps in a message-box handler that
// records every request and answers with boxAnswer_. Tests look at a window through the callback
// given to SetEndObserver, or act on it from the caller's progress callback by queueing work with
// InWindowThread. W x H is the frame size that every pixel buffer here is sized for.
constexpr int W = 910, H = 688;

// One settings file for the whole program: the library reads [Settings] once,
// the virtual sensor rereads [Virtual Sensor] at every connect.
class UiEnvironment : public testing::Environment {
public:
    // The order matters. The variables are set first, then the file is written, and only then does
    // KORDEX_INI point at it, so the first read of [Settings] already finds HomeDir and
    // SensorLink.
    void SetUp() override
    {
        // Without the temporary directory no settings file can be written, so the whole program
        // stops here.
        ASSERT_TRUE(dir.Ok());
        setenv("KORDEX_SENSOR_LINK", "virtual", 1);
        setenv("KORDEX_TEST_TIME_SCALE", "0.05", 1);
        // The offscreen platform lets windows be created and shown with no display attached.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        Sensor("");
        setenv("KORDEX_INI", Ini().c_str(), 1);
        // The message table writes its missing keys into the file once after
        // start-up; wait for it, so it never writes over a test's settings.
        Lib().messages.Text(0);
    }
    // The settings file lives in the temporary directory, so each run of the program starts from a
    // fresh file.
    std::string Ini() const { return dir.File("kordex.ini"); }
    // Rewrites the settings with these [Virtual Sensor] lines first.
    void Sensor(const std::string& lines)
    {
        // HomeDir also points into the temporary directory. The given lines come before the fixed
        // ShotDelayMs and StreamMBps lines.
        WriteText(Ini(), "[Settings]\nHomeDir=" + dir.File("home/") +
                             "\nSensorLink=virtual\n[Virtual Sensor]\n" + lines +
                             "\nShotDelayMs=0\nStreamMBps=400\n");
    }
    TempDir dir;
};

// gtest takes ownership of the environment and calls its SetUp before the first test. The typed
// pointer is kept so that fixtures and tests can call Sensor.
UiEnvironment* g_env = static_cast<UiEnvironment*>(testing::AddGlobalTestEnvironment(new UiEnvironment));

// Runs fn in the window's thread, from any thread.
void InWindowThread(std::function<void()> fn)
{
    // The queued call posts fn to qApp's event loop and returns at once without waiting. fn runs
    // later in qApp's thread, which is the only way the callbacks (run on the read-out thread) can
    // touch widgets.
    QMetaObject::invokeMethod(qApp, std::move(fn), Qt::QueuedConnection);
}

template <typename T>
T* RunningWindow()
{
    // Windows that are not visible are skipped, so a window that has already been hidden does not
    // count. The first match wins.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* window = dynamic_cast<T*>(w); window != nullptr && window->isVisible()) return window;
    return nullptr;
}

class GetImageWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Zeros and null pointers clear whatever the previous test set for all three stages, so
        // each test starts with no buffer configured.
        KX_Set_Acquisition(0, nullptr, 0, nullptr, nullptr);
        KX_Set_Calibration(0, nullptr, nullptr, nullptr, nullptr);
        KX_Set_ImgProcess(0, nullptr, 0, nullptr, nullptr);
        // Undoes a previous test's ShotDelayMs=60000 or Fault=missing, which the sensor would
        // otherwise reread at its next connect.
        g_env->Sensor("");
        // An all-zero frame, which the dark-frame test relies on.
        frame_.assign(static_cast<std::size_t>(W) * H, 0);
        // Boxes can be requested from another thread, so each request is stored under boxMutex_.
        // The answer is whatever boxAnswer_ holds at that moment. The handler that was installed
        // before is kept so TearDown can put it back.
        previous_ = platform::SetMessageBoxHandler([this](const platform::MessageBoxRequest& r) {
            std::lock_guard<std::mutex> lock(boxMutex_);
            boxes_.push_back(r);
            return boxAnswer_;
        });
    }
    void TearDown() override
    {
        // Cleared so that a later window never calls a lambda that captures a finished test's
        // locals.
        GetImageWindow::SetEndObserver(nullptr);
        platform::SetMessageBoxHandler(previous_);
    }
    // Returns a copy taken under the lock, so the caller can read it while other threads keep
    // recording.
    std::vector<platform::MessageBoxRequest> Boxes()
    {
        std::lock_guard<std::mutex> lock(boxMutex_);
        return boxes_;
    }

    std::vector<std::int16_t> frame_;
    // What reached the caller's callback, and an action to run on a report.
    ReportRecorder caller_;
    platform::BoxAnswer boxAnswer_ = platform::BoxAnswer::Ok;
    std::mutex boxMutex_;
    std::vector<platform::MessageBoxRequest> boxes_;
    platform::MessageBoxHandler previous_;
};

TEST_F(GetImageWindowTest, AllBuffersNullEndAtOnceWithOne)
{
    // With no buffer set, both exports end at once with 1 and show no box.
    EXPECT_EQ(KX_GetImage(nullptr), 1);
    EXPECT_EQ(KX_GetImageA(nullptr, 0, 0), 1);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(GetImageWindowTest, CancelWithoutWindowReturnsZero)
{
    // With no window running, cancel has nothing to stop; a second call gives the same 0.
    EXPECT_EQ(KX_GetImageCancel(), 0);
    EXPECT_EQ(KX_GetImageCancel(), 0);
}

TEST_F(GetImageWindowTest, WidthZeroGivesTheNormalDialogAtXY)
{
    bool seen = false;
    GetImageWindow::SetEndObserver([&](GetImageWindow& w) {
        seen = true;
        EXPECT_FALSE(w.Embedded());
        EXPECT_EQ(w.pos(), QPoint(30, 40));
        ASSERT_NE(w.CancelButton(), nullptr);
        EXPECT_TRUE(w.CancelButton()->isVisible());
        EXPECT_EQ(w.CancelButton()->text(), "Cancel");
        EXPECT_EQ(w.ValueLabel(0)->text(), "3% Min");
        EXPECT_EQ(w.ValueLabel(1)->text(), "3% Max");
        EXPECT_EQ(w.ValueLabel(2)->text(), "Rows");
    });
    // A width of 0 selects the framed dialog even though a height of 200 is given. The two values
    // after the pointer place it at (30, 40).
    EXPECT_EQ(KX_GetImageSP(nullptr, 30, 40, 0, 200), 1);
    EXPECT_TRUE(seen);
}

TEST_F(GetImageWindowTest, FullRectangleEmbedsTheWindow)
{
    bool seen = false;
    GetImageWindow::SetEndObserver([&](GetImageWindow& w) {
        seen = true;
        EXPECT_TRUE(w.Embedded());
        EXPECT_EQ(w.geometry(), QRect(10, 20, 300, 200));
        EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ(w.CancelButton(), nullptr);
        EXPECT_EQ(w.PreviewArea()->size(), QSize(300, 200));
    });
    // A full rectangle gives a frameless window of exactly that geometry. It has no cancel button,
    // and its preview area takes the whole size.
    EXPECT_EQ(KX_GetImageSP(nullptr, 10, 20, 300, 200), 1);
    EXPECT_TRUE(seen);
}

TEST_F(GetImageWindowTest, OnlyCalibrationShowsItsInputAndProgress)
{
    // The ramp x + y runs from 0 at one corner to 909 + 687 = 1596 at the other, so Highest above
    // 1500 shows the far corner was sampled.
    frame_ = test_support::Pattern(W, H, [](int x, int y) { return x + y; });
    KX_Set_Calibration(0, frame_.data(), nullptr, nullptr, nullptr);
    bool seen = false;
    GetImageWindow::SetEndObserver([&](GetImageWindow& w) {
        seen = true;
        EXPECT_GT(w.PreviewDraws(), 0);
        EXPECT_EQ(w.Preview().Count(), static_cast<std::uint64_t>(w.Preview().Width()) * w.Preview().Height());
        EXPECT_EQ(w.Preview().Lowest(), 0);
        EXPECT_GT(w.Preview().Highest(), 1500);
        EXPECT_TRUE(w.ProgressBar()->isVisible());
        EXPECT_FALSE(w.ValueBox(0)->isVisible());
        ASSERT_FALSE(w.TitlesShown().isEmpty());
        EXPECT_TRUE(w.TitlesShown().front().startsWith("Calibration"));
        // The ramp runs from corner to corner of the frame, so two opposite
        // corners of the preview lie near the two ends of the grey scale.
        const QImage picture = w.PreviewPicture();
        const int a = qGray(picture.pixel(0, 0));
        const int b = qGray(picture.pixel(picture.width() - 1, picture.height() - 1));
        EXPECT_GT(std::abs(a - b), 200) << a << " " << b;
    });
    EXPECT_EQ(KX_GetImage(nullptr), 1);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(GetImageWindowTest, DarkFrameIsDrawnLineByLine)
{
    // The frame is all zeros, so the dark-frame path is taken. The caller's callback is still
    // passed in so the test can check it keeps receiving reports.
    KX_Set_Acquisition(0, frame_.data(), 0, &ReportRecorder::Callback<AcqStatus>, &caller_);
    bool seen = false;
    GetImageWindow::SetEndObserver([&](GetImageWindow& w) {
        seen = true;
        EXPECT_GT(w.PreviewDraws(), 3) << "pages arrive one by one";
        EXPECT_EQ(w.Preview().Count(), static_cast<std::uint64_t>(w.Preview().Width()) * w.Preview().Height());
        EXPECT_TRUE(w.TitlesShown().contains("Acquiring dark frame"));
        EXPECT_TRUE(w.TitlesShown().contains("Acquiring dark frame 100%"));
        // The first value box shows the lowest value that was drawn.
        EXPECT_EQ(w.ValueBox(0)->text().toInt(), w.Preview().Lowest());
        EXPECT_EQ(w.ValueBox(2)->text(), "") << "the Rows box stays empty";
    });
    EXPECT_EQ(KX_GetImage(nullptr), 1);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(caller_.HasTextContaining("Acquisition complete")) << "the caller's callback still runs";
}

TEST_F(GetImageWindowTest, BannerRunsTheThreeStages)
{
    // The calibration writes its cut image into this second buffer, and processing then reads and
    // changes it.
    std::vector<std::int16_t> cut(static_cast<std::size_t>(W) * H, 0);
    KX_Set_Acquisition(0, frame_.data(), 0, &ReportRecorder::Callback<AcqStatus>, &caller_);
    KX_Set_Calibration(0, frame_.data(), cut.data(), nullptr, nullptr);
    KX_Set_ImgProcess(0, cut.data(), 1, nullptr, nullptr);
    EXPECT_EQ(KX_GetImageA(nullptr, 0, 0), 1);
    EXPECT_TRUE(Boxes().empty());
    // A still all-zero cut image would mean calibration or processing never wrote to it.
    EXPECT_NE(std::count(cut.begin(), cut.end(), 0), static_cast<long>(cut.size())) << "the cut image was filled";
    EXPECT_FALSE(caller_.HasTextContaining("Acquisition closed"))
        << "the banner stops the caller's callbacks once the frame is in";
}

TEST_F(GetImageWindowTest, CancelBeforeTheShotReturnsTwoWithoutBox)
{
    // A 60 s shot delay keeps the sensor waiting for the shot, so the cancel arrives while the
    // window is still running.
    g_env->Sensor("ShotDelayMs=60000");
    std::atomic<int> posted{-1};
    caller_.onReport = [&](const Report& r, void*) {
        // This runs on the read-out thread at the first progress report. Cancel returns 1 there
        // because a window is running.
        if (r.code == KX_EVENT_PROGRESS && r.progress == 0) posted = KX_GetImageCancel();
    };
    KX_Set_Acquisition(1, frame_.data(), 0, &ReportRecorder::Callback<AcqStatus>, &caller_);
    EXPECT_EQ(KX_GetImage(nullptr), 2);
    EXPECT_EQ(posted.load(), 1);
    EXPECT_TRUE(caller_.HasTextContaining("Abort acquisition"));
    EXPECT_TRUE(Boxes().empty());

    // Reset so the second run shows its own cancel call, this time for the banner placed at (50,
    // 60).
    posted = -1;
    EXPECT_EQ(KX_GetImageA(nullptr, 50, 60), 2);
    EXPECT_EQ(posted.load(), 1);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(GetImageWindowTest, EscapeCancelsThePreview)
{
    g_env->Sensor("ShotDelayMs=60000");
    caller_.onReport = [&](const Report& r, void*) {
        if (r.code == KX_EVENT_PROGRESS && r.progress == 0)
            InWindowThread([] {
                // Escape is sent through the window's event loop, the same path a key press takes.
                if (auto* w = RunningWindow<GetImageWindow>()) QTest::keyClick(w, Qt::Key_Escape);
            });
    };
    KX_Set_Acquisition(1, frame_.data(), 0, &ReportRecorder::Callback<AcqStatus>, &caller_);
    EXPECT_EQ(KX_GetImage(nullptr), 2);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(GetImageWindowTest, OnlyOneWindowRunsAtATime)
{
    g_env->Sensor("ShotDelayMs=60000");
    std::atomic<int> nested{0}, otherThread{0};
    caller_.onReport = [&](const Report& r, void*) {
        if (r.code != KX_EVENT_PROGRESS || r.progress != 0) return;
        // A second call from another thread is refused with 2 while the first window runs.
        otherThread = KX_GetImageA(nullptr, 0, 0);  // the read-out thread has no QApplication of its own
        InWindowThread([&] {
            // A nested call from the window thread is refused with 2 as well. The cancel that
            // follows is what ends the outer call with 2.
            nested = KX_GetImageA(nullptr, 0, 0);
            KX_GetImageCancel();
        });
    };
    KX_Set_Acquisition(1, frame_.data(), 0, &ReportRecorder::Callback<AcqStatus>, &caller_);
    EXPECT_EQ(KX_GetImage(nullptr), 2);
    EXPECT_EQ(nested.load(), 2);
    EXPECT_EQ(otherThread.load(), 2);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(GetImageWindowTest, DeviceAbsentShowsMessage102)
{
    // The fault makes the sensor absent at connect. Both the dialog (banner 0) and the banner
    // (banner 1) must show exactly one error box.
    g_env->Sensor("Fault=missing");
    KX_Set_Acquisition(0, frame_.data(), 0, nullptr, nullptr);
    KX_Set_Calibration(0, frame_.data(), nullptr, nullptr, nullptr);
    for (int banner = 0; banner < 2; ++banner) {
        boxes_.clear();
        EXPECT_EQ(banner ? KX_GetImageA(nullptr, 0, 0) : KX_GetImage(nullptr), 2);
        const auto boxes = Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, "IntraOral Detector");
        EXPECT_EQ(boxes[0].icon, platform::BoxIcon::Error);
        EXPECT_NE(boxes[0].text.find("PID2001 no interface #"), std::string::npos) << boxes[0].text;
        EXPECT_NE(boxes[0].text.find("(check connection)"), std::string::npos) << boxes[0].text;
    }
}

TEST_F(GetImageWindowTest, BannerDoubleClickAsksAndCancelsOnYes)
{
    g_env->Sensor("ShotDelayMs=60000");
    // The question box is answered Yes, which makes the banner cancel.
    boxAnswer_ = platform::BoxAnswer::Yes;
    caller_.onReport = [&](const Report& r, void*) {
        if (r.code == KX_EVENT_PROGRESS && r.progress == 0)
            InWindowThread([] {
                if (auto* w = RunningWindow<BannerWindow>()) QTest::mouseDClick(w, Qt::LeftButton);
            });
    };
    KX_Set_Acquisition(1, frame_.data(), 0, &ReportRecorder::Callback<AcqStatus>, &caller_);
    EXPECT_EQ(KX_GetImageA(nullptr, 0, 0), 2);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u) << "the question only; a cancel shows no error box";
    EXPECT_EQ(boxes[0].text, "Do you want to cancel?");
    EXPECT_EQ(boxes[0].buttons, platform::BoxButtons::YesNo);
    EXPECT_EQ(boxes[0].defaultAnswer, platform::BoxAnswer::No);
}

TEST_F(GetImageWindowTest, BannerMovesWithTheMouseAndShowsTheWaitingText)
{
    g_env->Sensor("ShotDelayMs=60000");
    QPoint before, after;
    QString text;
    QSize size, expected;
    caller_.onReport = [&](const Report& r, void*) {
        if (r.code == KX_EVENT_PROGRESS && r.progress == 0)
            InWindowThread([&] {
                BannerWindow* w = RunningWindow<BannerWindow>();
                if (w == nullptr) return;
                before = w->pos();
                text = w->StateText();
                size = w->size();
                const QFontMetrics metrics(BannerWindow::StateFont());
                // The expected size is computed with the banner's own font, so the test holds
                // whatever fonts the offscreen platform provides.
                expected = QSize(metrics.horizontalAdvance("Image capturing. Please wait for a while") + 16,
                                 metrics.height() + 64);
                // The press at (5, 5) and a move whose global position is 20, 10 further should
                // drag the banner from (100, 120) to (120, 130).
                const QPointF from(5, 5), to(25, 15);
                QMouseEvent press(QEvent::MouseButtonPress, from, w->mapToGlobal(from), Qt::LeftButton,
                                  Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(w, &press);
                QMouseEvent move(QEvent::MouseMove, to, w->mapToGlobal(from) + QPointF(20, 10), Qt::NoButton,
                                 Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(w, &move);
                after = w->pos();
                KX_GetImageCancel();
            });
    };
    KX_Set_Acquisition(1, frame_.data(), 0, &ReportRecorder::Callback<AcqStatus>, &caller_);
    // The banner is placed at (100, 120), which the before value confirms.
    EXPECT_EQ(KX_GetImageA(nullptr, 100, 120), 2);
    EXPECT_EQ(before, QPoint(100, 120));
    EXPECT_EQ(after, QPoint(120, 130));
    EXPECT_EQ(text, "Press the X-ray [shot] button");
    EXPECT_EQ(size, expected) << "the widest text + 16, the text height + 64";
}

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    // The current value is saved before it is changed. A null value unsets the variable.
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name)) old_ = old;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    // Puts back the saved value, or unsets the variable if there was none.
    ~ScopedEnv() { old_.empty() ? unsetenv(name_) : setenv(name_, old_.c_str(), 1); }

private:
    // Only the pointer is kept, so the name must outlive the object. Every caller here passes a
    // literal.
    const char* name_;
    std::string old_;
};

TEST(QtMessageBoxes, ServeBoxesInTheInterfaceThreadWhenSomeoneCanSeeThem)
{
    // A person can see the screen (the offscreen platform is used all the
    // same) and no handler is installed.
    const ScopedEnv headless("KORDEX_HEADLESS", nullptr);
    const ScopedEnv display("DISPLAY", ":0");
    // With no handler installed, RegisterQtMessageBoxes is what serves the boxes.
    const platform::MessageBoxHandler previous = platform::SetMessageBoxHandler(nullptr);
    RegisterQtMessageBoxes();
    int argc = 1;
    char name[] = "ui_window_tests";
    char* argv[] = {name, nullptr};
    // This test builds its own QApplication, so the boxes have an interface thread to run in.
    QApplication app(argc, argv);

    QString shown;
    // Every 10 ms the timer looks for a visible QMessageBox, records its title and text, and
    // clicks Yes. It can only fire while ShowMessageBox runs its modal loop.
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box == nullptr || !box->isVisible()) continue;
            shown = box->windowTitle() + "|" + box->text();
            box->button(QMessageBox::Yes)->click();
        }
    });
    answer.start();
    platform::MessageBoxRequest request;
    request.title = "IntraOral Detector";
    request.text = "Do you want to cancel?";
    request.icon = platform::BoxIcon::Question;
    request.buttons = platform::BoxButtons::YesNo;
    request.defaultAnswer = platform::BoxAnswer::No;
    // Yes comes from the timer's click, which also shows the box was really displayed.
    EXPECT_EQ(platform::ShowMessageBox(request), platform::BoxAnswer::Yes);
    EXPECT_EQ(shown, "IntraOral Detector|Do you want to cancel?");

    // Another thread never waits for the interface thread: it gets the
    // headless answer, the default button.
    platform::BoxAnswer fromWorker = platform::BoxAnswer::Yes;
    // The worker does not wait for the interface thread. It gets the default answer No, although
    // fromWorker starts as Yes.
    std::thread worker([&] { fromWorker = platform::ShowMessageBox(request); });
    worker.join();
    EXPECT_EQ(fromWorker, platform::BoxAnswer::No);
    // Puts back the handler that was installed before, so later tests see it again.
    platform::SetMessageBoxHandler(previous);
}

}  // namespace
}  // namespace kordex::ui
