// The serial console against a pseudo-terminal: the test opens a pty pair,
// the console opens the slave as its port (ComPortDevice) and the test plays
// the device on the master. Log lines are awaited with a bounded wait, never
// a fixed sleep.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "acquisition/serial_console.h"
#include "frame/library.h"
#include "frame/log.h"
#include "frame/settings.h"
#include "platform/system_error.h"
#include "support/temp_dir.h"

namespace kordex {
namespace {

using test_support::ReadText;
using test_support::TempDir;

// Upper bound for every wait in this file; it only matters when something fails.
constexpr auto kPatience = std::chrono::seconds(20);

// Polls done() until it holds or the patience runs out.
bool WaitUntil(const std::function<bool()>& done)
{
    // steady_clock keeps the deadline unaffected by wall-clock changes; done() is polled every 2
    // ms.
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Waits until fd reports one of events.
bool WaitForEvent(int fd, short events)
{
    pollfd p{fd, events, 0};
    // poll can return 1 for a hang-up or an error that was not asked for, so revents is checked as
    // well; a hang-up therefore does not count as readable data.
    return ::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kPatience).count())) == 1 &&
           (p.revents & events) != 0;
}

// A pseudo-terminal pair; the test keeps only the master, so the console's
// descriptor is the slave's only one and the master sees it close.
class Pty {
public:
    Pty()
    {
        int slave = -1;
        char name[128] = {};
        // On failure master_ stays -1 and slavePath_ stays empty, so Ok() reports false and SetUp
        // stops the test.
        if (::openpty(&master_, &slave, name, nullptr, nullptr) != 0) return;
        ::close(slave);
        slavePath_ = name;
    }
    ~Pty() { CloseMaster(); }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool Ok() const { return master_ >= 0; }
    int Master() const { return master_; }
    const std::string& SlavePath() const { return slavePath_; }
    void CloseMaster()
    {
        // Closing the master is how a test makes the device hang up.
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }
    // The device sends bytes.
    void Send(const std::string& bytes) const
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
            // A failed or zero-length write ends the loop and leaves the remaining bytes unsent.
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
        }
    }
    // Reads what the console sent until it holds at least count bytes.
    std::string Receive(std::size_t count) const
    {
        std::string received;
        char buffer[256];
        // Reading stops at count bytes, at a wait timeout, or when read returns zero or an error.
        // Because reads take up to 256 bytes, the result can be longer than count.
        while (received.size() < count && WaitForEvent(master_, POLLIN)) {
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) break;
            received.append(buffer, static_cast<std::size_t>(n));
        }
        return received;
    }

private:
    int master_ = -1;
    std::string slavePath_;
};

// comPort 1 turns the link on, and a non-empty device path is used instead of the numbered port.
// comPortBaud 1 selects 115200 bps; other values select 19200, as SerialSpeed below pins.
LibrarySettings PortSettings(const std::string& device, int comPortBaud = 0)
{
    LibrarySettings s;
    s.comPort = 1;
    s.comPortBaud = comPortBaud;
    s.comPortDevice = device;
    return s;
}

class SerialConsoleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp ends the test before any case runs when openpty failed.
        ASSERT_TRUE(pty.Ok());
        log.Open(dir.Path() + "/", 1, "serial");
    }

    std::vector<std::string> Lines() const
    {
        const auto backlog = ui.Backlog();
        return {backlog.begin(), backlog.end()};
    }
    bool Logged(const std::string& line) const
    {
        for (const std::string& l : Lines())
            if (l == line) return true;
        return false;
    }
    bool WaitForLine(const std::string& line) const
    {
        return WaitUntil([&] { return Logged(line); });
    }
    int Count(const std::string& line) const
    {
        int n = 0;
        // The comparison adds 1 for each identical backlog line.
        for (const std::string& l : Lines()) n += l == line;
        return n;
    }
    bool OpenPty(int comPortBaud = 0)
    {
        return console.Open(PortSettings(pty.SlavePath(), comPortBaud), true);
    }
    std::string HangUpLine() const { return "WRN: serial port " + pty.SlavePath() + " closed by the device"; }

    // Members are built in this order and destroyed in reverse. The console is destroyed first,
    // which closes its port before the log and the UI list it writes to go away.
    TempDir dir;
    Pty pty;
    UiLogList ui;
    Log log{&ui};
    SerialConsole console{log};
};

TEST_F(SerialConsoleTest, OpensRaw8N1WithoutFlowControlAtTheChosenSpeed)
{
    struct Case {
        int comPortBaud;
        int speed;
        speed_t code;
    };
    // Each pass opens and closes the port again, so the three speeds are checked on fresh opens.
    for (const Case c : {Case{0, 19200, B19200}, Case{1, 115200, B115200}, Case{2, 19200, B19200}}) {
        SCOPED_TRACE(c.comPortBaud);
        ASSERT_TRUE(OpenPty(c.comPortBaud));
        EXPECT_TRUE(console.IsOpen());
        EXPECT_EQ(console.DevicePath(), pty.SlavePath());
        EXPECT_TRUE(Logged("Port " + pty.SlavePath() + " is opened at " + std::to_string(c.speed) + " bps"));

        // A pty master reads and sets its slave's line settings.
        termios t{};
        ASSERT_EQ(::tcgetattr(pty.Master(), &t), 0);
        EXPECT_EQ(::cfgetospeed(&t), c.code);
        EXPECT_EQ(::cfgetispeed(&t), c.code);
        EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u) << "no parity, one stop bit, no RTS/CTS";
        EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY | ICRNL | ISTRIP), 0u) << "no XON/XOFF, no translation";
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
        EXPECT_EQ(t.c_oflag & OPOST, 0u);
        // Reads return at once with what is waiting.
        EXPECT_EQ(t.c_cc[VMIN], 0);
        EXPECT_EQ(t.c_cc[VTIME], 0);

        // A prompt without line end is logged as soon as it arrives.
        pty.Send("login: ");
        // Received text is logged with a "<" prefix and the trailing blank dropped; the prompt
        // needs no line end.
        EXPECT_TRUE(WaitForLine("<login:"));
        console.Close();
        EXPECT_FALSE(console.IsOpen());
        EXPECT_EQ(console.ReaderState(), SerialConsole::kStopped);
        // POLLHUP on the master shows that the console's descriptor, the slave's only one, was
        // closed.
        ASSERT_TRUE(WaitForEvent(pty.Master(), POLLHUP)) << "the port is closed";
    }
}

TEST_F(SerialConsoleTest, ReceivedTextBecomesLogLines)
{
    // 89 x's followed by 511 digits make 600 characters. Keeping the last 511 drops exactly the
    // x's, and the log shows the first 254 of the digits that remain.
    std::string longLine(89, 'x');
    for (int i = 0; i < 511; ++i) longLine += static_cast<char>('0' + i % 10);
    struct Case {
        const char* name;
        std::vector<std::string> reads;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"login prompt at once; the blank starts the next line", {"login: ", "root\r\n"}, {"<login:", "< root"}},
        {"password prompt without regard to case", {"PassWord:"}, {"<PassWord:"}},
        {"colour line logged as plain text", {"\x1b[1;32mtext\x1b[0m\r\n"}, {"<text"}},
        {"escape sequence cut across reads", {"\x1b[1;3", "2mgreen\x1b", "[0m\r"}, {"<green"}},
        {"600 characters keep the last 511, the log shows 254", {longLine, "\n"},
         {"<" + longLine.substr(89, 254)}},
        {"empty lines are no lines", {"\r\n\r\n", "ok\r"}, {"<ok"}},
    };
    ASSERT_TRUE(OpenPty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Counting the backlog first lets each case compare only the lines that it produced.
        const std::size_t before = Lines().size();
        for (const std::string& read : c.reads) pty.Send(read);
        // The case waits for its last expected line and then requires that the new lines match the
        // list exactly, so extra or split lines fail the test.
        ASSERT_TRUE(WaitForLine(c.lines.back()));
        const std::vector<std::string> all = Lines();
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), c.lines);
    }
    // To the file as well, without a time prefix.
    const std::string file = ReadText(log.FilePath());
    // In the log file the lines follow one another with only the direction prefix.
    EXPECT_NE(file.find("\n<login:\n< root\n"), std::string::npos) << file;
}

TEST_F(SerialConsoleTest, SendLogsWhetherEveryByteWasWritten)
{
    ASSERT_TRUE(OpenPty());
    // Sent text is logged with a ">" prefix, one line per Send. The device receives the bytes
    // unchanged, so 7 bytes make "ver all".
    EXPECT_TRUE(console.Send("ver"));
    EXPECT_TRUE(console.Send(" all"));
    EXPECT_EQ(pty.Receive(7), "ver all") << "text as it is, no line end added";
    EXPECT_TRUE(Logged(">ver"));
    EXPECT_TRUE(Logged("> all"));

    // The device hangs up: the port stays open, but nothing can be written.
    pty.CloseMaster();
    ASSERT_TRUE(WaitForLine(HangUpLine()));
    EXPECT_TRUE(console.IsOpen());
    EXPECT_FALSE(console.Send("status"));
    EXPECT_TRUE(Logged("?status"));
}

TEST_F(SerialConsoleTest, SendIsIgnoredWhileClosed)
{
    // While closed, Send neither writes nor logs, both before the first open and after a close.
    EXPECT_FALSE(console.Send("ver"));
    ASSERT_TRUE(OpenPty());
    console.Close();
    EXPECT_FALSE(console.Send("ver"));
    EXPECT_FALSE(Logged("?ver"));
    EXPECT_FALSE(Logged(">ver"));
}

TEST_F(SerialConsoleTest, OpenFailureIsLoggedWithTheSystemText)
{
    struct Case {
        std::string device;
        std::string errorLine;
        int code;
    };
    // /dev/null opens but is not a terminal, so it fails with ENOTTY. The expected texts show 25
    // with its hex form 19h, but 2 as decimal only.
    const Case cases[] = {
        {"/dev/kordex-no-such-tty", "ERR: Can't open /dev/kordex-no-such-tty (code 2)", ENOENT},
        {"/dev/null", "ERR: Can't open /dev/null (code 25:19h)", ENOTTY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        const std::size_t before = Lines().size();
        EXPECT_FALSE(console.Open(PortSettings(c.device), true));
        EXPECT_FALSE(console.IsOpen());
        const std::vector<std::string> all = Lines();
        // Each failure adds exactly two lines: the error line, then the non-empty system text for
        // the same code.
        ASSERT_EQ(all.size(), before + 2);
        EXPECT_EQ(all[before], c.errorLine);
        EXPECT_EQ(all[before + 1], platform::SystemErrorText(c.code));
        EXPECT_FALSE(all[before + 1].empty());
    }
}

TEST_F(SerialConsoleTest, TheLinkIsOffWithoutAPortNumber)
{
    struct Case {
        int comPort;
        bool say;
        std::vector<std::string> lines;
    };
    // A port number of zero or below disables the link. The say flag only decides whether that is
    // logged.
    const Case cases[] = {
        {0, true, {"Optional RS-232 is disabled"}},
        {-3, true, {"Optional RS-232 is disabled"}},
        {0, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.comPort);
        // Opening the pty first shows that even a refused Open closes the port already open.
        ASSERT_TRUE(OpenPty());
        const std::size_t before = Lines().size();
        LibrarySettings s = PortSettings(pty.SlavePath());
        s.comPort = c.comPort;
        EXPECT_FALSE(console.Open(s, c.say));
        EXPECT_FALSE(console.IsOpen()) << "the open port was closed first";
        const std::vector<std::string> all = Lines();
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), c.lines);
    }
}

TEST_F(SerialConsoleTest, OpenClosesTheOpenPortFirst)
{
    Pty second;
    ASSERT_TRUE(second.Ok());
    ASSERT_TRUE(OpenPty());
    ASSERT_TRUE(console.Open(PortSettings(second.SlavePath()), true));
    EXPECT_EQ(console.DevicePath(), second.SlavePath());
    // Switching ports hangs up the first pty and reads from the second.
    EXPECT_TRUE(WaitForEvent(pty.Master(), POLLHUP)) << "the first port was closed";
    second.Send("hello\r");
    EXPECT_TRUE(WaitForLine("<hello"));
}

TEST_F(SerialConsoleTest, TheSecondOpenerOfAPortIsRefused)
{
    if (::geteuid() == 0) GTEST_SKIP() << "root opens a port taken exclusively";
    ASSERT_TRUE(OpenPty());
    SerialConsole other(log);
    EXPECT_FALSE(other.Open(PortSettings(pty.SlavePath()), true));
    // 16 is EBUSY on Linux; the same decimal:hex form as the ENOTTY case is expected.
    EXPECT_TRUE(Logged("ERR: Can't open " + pty.SlavePath() + " (code 16:10h)"));
}

TEST_F(SerialConsoleTest, CloseEndsTheReaderWhileTheDeviceFloods)
{
    ASSERT_TRUE(OpenPty(1));
    // A non-blocking master keeps the device thread from blocking in write when the buffer is
    // full, so it keeps checking stop.
    ASSERT_EQ(::fcntl(pty.Master(), F_SETFL, ::fcntl(pty.Master(), F_GETFL) | O_NONBLOCK), 0);
    std::atomic<bool> stop{false};
    std::thread device([&] {
        // The fixed seed makes the flood repeatable. Each byte has a 1-in-64 chance each of being
        // a CR, an ESC or an LF, and is otherwise random, including NUL.
        std::mt19937 generator(7);
        std::string chunk(4096, '\0');
        while (!stop.load()) {
            for (char& c : chunk) {
                const unsigned r = generator() % 64;
                c = r == 0 ? '\r' : r == 1 ? '\x1b' : r == 2 ? '\n' : static_cast<char>(generator());
            }
            // A failed write, such as when the buffer is full, waits up to 10 ms for room before
            // the next chunk.
            if (::write(pty.Master(), chunk.data(), chunk.size()) < 0) {
                pollfd p{pty.Master(), POLLOUT, 0};
                ::poll(&p, 1, 10);
            }
        }
    });
    // Closing only after more than 20 lines have arrived makes Close happen while data is still
    // flooding in.
    EXPECT_TRUE(WaitUntil([&] { return Lines().size() > 20; })) << "lines arrive";
    // Close comes before stop, so the reader has to end while the device is still writing; only
    // then is the writer stopped and joined.
    console.Close();
    stop = true;
    device.join();

    EXPECT_FALSE(console.IsOpen());
    EXPECT_EQ(console.ReaderState(), SerialConsole::kStopped) << "the reader ended within the bound";
    for (const std::string& line : Lines()) {
        // 255 is the "<" prefix plus at most 254 characters of text.
        EXPECT_LE(line.size(), 255u);
        // The length of 4 keeps the NUL inside the set of forbidden characters.
        EXPECT_EQ(line.find_first_of(std::string("\r\n\x1b\0", 4)), std::string::npos);
        EXPECT_EQ(line.find("did not stop"), std::string::npos) << line;
    }
}

TEST_F(SerialConsoleTest, HangUpEndsTheReaderWithOneLine)
{
    ASSERT_TRUE(OpenPty());
    pty.Send("last words\r\n");
    ASSERT_TRUE(WaitForLine("<last words"));
    // "unfinished" has no line end before the hang-up, so it must never become a log line.
    pty.Send("unfinished");
    pty.CloseMaster();

    ASSERT_TRUE(WaitForLine(HangUpLine()));
    // The reader ended by itself: nothing is left to spin on the dead port.
    ASSERT_TRUE(WaitUntil([&] { return console.ReaderState() == SerialConsole::kStopped; }));
    // Exactly one hang-up warning appears, and closing afterwards does not add a second.
    EXPECT_EQ(Count(HangUpLine()), 1);
    console.Close();
    EXPECT_FALSE(console.IsOpen());
    EXPECT_EQ(Count(HangUpLine()), 1);
    EXPECT_FALSE(Logged("<unfinished")) << "a hang-up is no line end";
}

TEST(SerialPortNames, DeviceAndSpeedFollowTheSettings)
{
    // With no device path, port N maps to /dev/ttyS(N-1). Only speed index 1 gives 115200, and
    // every other index, negative included, gives 19200.
    EXPECT_EQ(SerialDevicePath(1, ""), "/dev/ttyS0");
    EXPECT_EQ(SerialDevicePath(4, ""), "/dev/ttyS3");
    EXPECT_EQ(SerialDevicePath(1, "/dev/ttyUSB0"), "/dev/ttyUSB0");
    EXPECT_EQ(SerialSpeed(0), 19200);
    EXPECT_EQ(SerialSpeed(1), 115200);
    EXPECT_EQ(SerialSpeed(2), 19200);
    EXPECT_EQ(SerialSpeed(-1), 19200);
}

TEST(SerialConsoleLibrary, UnloadClosesTheOpenPort)
{
    TempDir dir;
    Pty pty;
    ASSERT_TRUE(pty.Ok());
    // The library lives in the temp directory; its console is fetched twice to show that the same
    // object comes back.
    auto lib = std::make_unique<Library>(dir.File("libkordex.so"), dir.File("kordex.ini"));
    SerialConsole& console = LibrarySerialConsole(*lib);
    EXPECT_EQ(&LibrarySerialConsole(*lib), &console) << "one console per library";
    ASSERT_TRUE(console.Open(PortSettings(pty.SlavePath()), true));
    // Destroying the library closes the port it still holds open, which the master sees as
    // POLLHUP.
    lib.reset();
    EXPECT_TRUE(WaitForEvent(pty.Master(), POLLHUP));
}

}  // namespace
}  // namespace kordex
