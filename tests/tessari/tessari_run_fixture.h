// The fixture of the end-to-end runs: the real program with the real
// libkordex.so and the virtual sensor, one private D-Bus session bus per case
// (the test program runs under dbus-run-session), headless, with its own
// settings file, home directory and named events.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>

#include <fcntl.h>
#include <semaphore.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <vector>

#include "platform/profile_file.h"
#include "support/temp_dir.h"

namespace tessari_run {

using test_support::ReadText;
using test_support::WriteText;

// The cut image size of a full capture. The bitmap header and the `$cap`/`$enh` side files are
// checked against it; the raw frame files carry 910x688 in their names instead.
constexpr int kCutWidth = 688;
constexpr int kCutHeight = 910;

// One broadcast as it arrives on the bus: the signal's name argument and its two integers, in send
// order.
struct Broadcast {
    std::string name;
    int first;
    int second;
};

// Collects the broadcasts of the session bus.
class BroadcastListener : public QObject {
    Q_OBJECT
public:
    // Subscribes to the Message signal of any sender on this path and interface. A signal only
    // reaches OnMessage while the Qt event loop is driven, which Run does with processEvents.
    BroadcastListener()
    {
        QDBusConnection::sessionBus().connect(QString(), "/org/kordex/Broadcast", "org.kordex.Broadcast", "Message",
                                              this, SLOT(OnMessage(QString, int, int)));
    }
    // Every broadcast received, in arrival order. This includes the fixture's own cancel
    // broadcasts, which Run filters out afterwards.
    std::vector<Broadcast> received;
public slots:
    void OnMessage(const QString& name, int first, int second)
    {
        received.push_back({name.toStdString(), first, second});
    }
};

// Emits the same signal the listener subscribes to, so the listener in this process hears it too;
// Run's filter on name and second == -1 drops these echoes.
inline void SendBroadcast(const std::string& name, int first, int second)
{
    QDBusMessage signal = QDBusMessage::createSignal("/org/kordex/Broadcast", "org.kordex.Broadcast", "Message");
    signal << QString::fromStdString(name) << first << second;
    QDBusConnection::sessionBus().send(signal);
}

// One QCoreApplication for the whole test program, made on first call; argc and argv are static
// because Qt requires them to stay valid for the application's lifetime.
inline QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "tessari_run_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// exitCode stays -1 when the program did not exit normally, for example after a SIGKILL.
struct RunResult {
    int exitCode = -1;
    std::string stdErr;
    std::string stdOut;
    std::vector<Broadcast> broadcasts;
};

class TessariRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        home_ = dir_.Path() + "/home/";
        std::filesystem::create_directories(home_ + "CAL");
        // The pid and test name make the semaphore and broadcast names unique per case and per
        // test process.
        const std::string tag = std::to_string(getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        okEvent_ = "tessari test ok " + tag;
        errorEvent_ = "tessari test error " + tag;
        broadcastName_ = "Tessari test captured " + tag;
        for (const std::string& e : {okEvent_, errorEvent_}) {
            // O_EXCL makes a leftover semaphore of the same name fail the case instead of being
            // reused; count 0 means a later successful sem_trywait proves a post during the run.
            sem_t* s = sem_open(("/" + e).c_str(), O_CREAT | O_EXCL, 0600, 0);
            ASSERT_NE(s, SEM_FAILED) << e;
            sem_close(s);
        }
        // Defaults for every case; a test overrides them with Set before calling Run, which writes
        // the file.
        Set("Settings", "HomeDir", home_);
        Set("Settings", "SensorLink", "virtual");
        Set("Virtual Sensor", "ShotDelayMs", "50");
        Set("Capture application", "Final_Event", okEvent_);
        Set("Capture application", "Final_EventError", errorEvent_);
        Set("Capture application", "Final_BroadcastMsg", broadcastName_);
        Set("IP1", "Caption", "test mode");
        Set("IP12", "Caption", "test mode 12");
        Set("IP5", "Caption", "test mode 5");
    }
    // Unlinks both semaphores so they do not outlive the case; a leftover name would make SetUp's
    // O_EXCL open fail for the same pid and test name.
    void TearDown() override
    {
        sem_unlink(("/" + okEvent_).c_str());
        sem_unlink(("/" + errorEvent_).c_str());
    }

    // Only records the value. Nothing reaches the file until Run calls WriteSettings, so a Set
    // after a Run affects only the next Run.
    void Set(const std::string& section, const std::string& key, const std::string& value)
    {
        settings_[section][key] = value;
    }

    // settings_ is a std::map, so sections and keys come out sorted, e.g. [Capture application]
    // before [IP1] before [Settings]; the whole file is rewritten on each call.
    void WriteSettings() const
    {
        std::string text;
        for (const auto& [section, keys] : settings_) {
            text += "[" + section + "]\n";
            for (const auto& [key, value] : keys) text += key + "=" + value + "\n";
        }
        WriteText(IniPath(), text);
    }

    std::string IniPath() const { return dir_.Path() + "/kordex.ini"; }
    std::string Output(const std::string& name) const { return home_ + "BACKUP/" + name; }
    std::string Log() const { return ReadText(home_ + "Log/EU00.log"); }

    // Runs tessari; while cancelWhileRunning, sends the final broadcast
    // with (0, -1) every 100 ms once the program runs for 300 ms. Once
    // killWhen() holds, the program is killed (SIGKILL).
    RunResult Run(const QStringList& args, bool cancelWhileRunning = false, const std::function<bool()>& killWhen = {})
    {
        WriteSettings();
        BroadcastListener listener;
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // These variables point the program at this case's settings file and temporary home,
        // without a display.
        env.insert("KORDEX_INI", QString::fromStdString(IniPath()));
        env.insert("HOME", QString::fromStdString(dir_.Path()));
        env.insert("KORDEX_HEADLESS", "1");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // When virtualByEnvironment_ is false, an inherited KORDEX_SENSOR_LINK is removed, so the
        // settings file alone decides the link.
        if (virtualByEnvironment_) env.insert("KORDEX_SENSOR_LINK", "virtual");
        else env.remove("KORDEX_SENSOR_LINK");
        env.insert("KORDEX_TEST_TIME_SCALE", "0.05");
        // Qt and font libraries keep caches to the end of a process.
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":detect_leaks=0");
        process.setProcessEnvironment(env);
        process.start(TESSARI_PROGRAM, args);
        EXPECT_TRUE(process.waitForStarted(10000));
        QElapsedTimer clock;
        clock.start();
        qint64 lastCancel = 0;
        // Each turn polls events and the process for about 20 ms each, gives up after 60 s, checks
        // killWhen, and sends a cancel broadcast once past 300 ms and again whenever more than 100
        // ms have passed since the last one.
        while (process.state() != QProcess::NotRunning && clock.elapsed() < 60000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            process.waitForFinished(20);
            if (killWhen && killWhen()) {
                // A SIGKILLed process ends with a crash exit, so the result's exitCode becomes -1.
                kill(static_cast<pid_t>(process.processId()), SIGKILL);
                process.waitForFinished(10000);
                break;
            }
            if (cancelWhileRunning && clock.elapsed() > 300 && clock.elapsed() - lastCancel > 100) {
                SendBroadcast(broadcastName_, 0, -1);
                lastCancel = clock.elapsed();
            }
        }
        // Still running after 60 s: the process is killed and the case fails, but the result is
        // still gathered below.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "tessari did not end";
        }
        // Tessari makes a round trip to the bus before it exits, so the bus
        // has already routed its signals to this connection; a round trip of
        // ours brings its reply in behind them. Then they are delivered.
        QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));
        // A further 100 ms of event processing delivers the queued signals to OnMessage before the
        // listener goes out of scope.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 100) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        RunResult result;
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.stdErr = process.readAllStandardError().toStdString();
        result.stdOut = process.readAllStandardOutput().toStdString();
        // Drops the fixture's own cancel broadcasts: any broadcast with this case's name and -1 as
        // its second argument, whoever sent it.
        for (const Broadcast& b : listener.received)
            if (b.name != broadcastName_ || b.second != -1) result.broadcasts.push_back(b);
        return result;
    }

    // sem_trywait succeeds only on a count above zero and consumes one post, so a second check of
    // the same event returns false unless it was posted twice; a missing semaphore also gives
    // false.
    bool EventSet(const std::string& name) const
    {
        sem_t* s = sem_open(("/" + name).c_str(), 0);
        if (s == SEM_FAILED) return false;
        const bool set = sem_trywait(s) == 0;
        sem_close(s);
        return set;
    }

    // Success means exit 0, only the ok event, and exactly one broadcast (this case's name, first
    // argument 0); the second argument is not checked.
    void ExpectSuccess(const RunResult& run)
    {
        EXPECT_EQ(run.exitCode, 0) << run.stdErr;
        EXPECT_TRUE(EventSet(okEvent_));
        EXPECT_FALSE(EventSet(errorEvent_));
        ASSERT_EQ(run.broadcasts.size(), 1u) << run.stdErr;
        EXPECT_EQ(run.broadcasts[0].name, broadcastName_);
        EXPECT_EQ(run.broadcasts[0].first, 0);
    }

    // Failure means exit 1, only the error event, and either one broadcast (1, 0) or, with
    // broadcast false, none at all, as after a cancelled wait.
    void ExpectFailure(const RunResult& run, bool broadcast = true)
    {
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_FALSE(EventSet(okEvent_));
        EXPECT_TRUE(EventSet(errorEvent_));
        if (broadcast) {
            ASSERT_EQ(run.broadcasts.size(), 1u);
            EXPECT_EQ(run.broadcasts[0].first, 1);
            EXPECT_EQ(run.broadcasts[0].second, 0);
        } else {
            EXPECT_TRUE(run.broadcasts.empty());
        }
    }

    // A fresh directory per fixture instance, so each case starts with an empty home, settings
    // file and outputs.
    test_support::TempDir dir_;
    std::string home_;
    std::string okEvent_, errorEvent_, broadcastName_;
    bool virtualByEnvironment_ = true;
    std::map<std::string, std::map<std::string, std::string>> settings_;
};

// A missing file gives an empty vector, so the callers' size assertions fail instead of reading
// out of range.
inline std::vector<std::uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Little-endian 32-bit read, e.g. bytes B0 02 00 00 give 688. The top byte is widened to uint32
// before the 24-bit shift so a high bit cannot overflow int. The caller must ensure at + 3 lies
// inside b.
inline std::int32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return static_cast<std::int32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24));
}

}  // namespace tessari_run
