// The serial console: port set-up, the reader thread, sends and the close.
//
// The reader and every send wait in poll on the port and on the port's
// eventfd; Close writes the eventfd once and leaves it readable, so every
// wait on that port ends at once. The port's descriptors belong to a Port
// record that the console, the reader and a send in progress own jointly:
// they are closed by whoever lets go of it last, so a detached reader or a
// send cut short never finds a descriptor closed (or reused) under it.
#include "acquisition/serial_console.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "acquisition/serial_line_assembler.h"
#include "frame/library.h"
#include "frame/log.h"
#include "frame/settings.h"
#include "frame/worker_thread.h"
#include "platform/text.h"

namespace kordex {

struct SerialConsole::Port {
    int fd = -1;
    int wakeFd = -1;
    std::string path;
    std::atomic<int> readerState{kStopped};

    Port() = default;
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;
    ~Port()
    {
        // The exclusive mark stays on a terminal that lives on (a pty whose
        // master is open), so it is taken off before the port is let go.
        if (fd >= 0) {
            ::ioctl(fd, TIOCNXCL);
            ::close(fd);
        }
        if (wakeFd >= 0) ::close(wakeFd);
    }

    // Ends every wait on this port, now and later.
    void Wake() const
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(wakeFd, &one, sizeof one);
    }
};

namespace {

constexpr int kFastSpeed = 115200;
constexpr int kSlowSpeed = 19200;
// A send waits for room in the output queue this long per byte, plus once.
constexpr int kSendWaitPerByteMs = 1000;

bool HangUpEvent(short revents)
{
    return (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// Raw 8N1 at the given speed, no flow control, reads that return at once
// with what is waiting; then both queues purged. False with errno set.
bool SetLine(int fd, int speed)
{
    termios t{};
    if (::tcgetattr(fd, &t) != 0) return false;
    ::cfmakeraw(&t);
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CREAD | CLOCAL;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    const speed_t code = speed == kFastSpeed ? B115200 : B19200;
    if (::cfsetispeed(&t, code) != 0 || ::cfsetospeed(&t, code) != 0) return false;
    if (::tcsetattr(fd, TCSANOW, &t) != 0) return false;
    // tcsetattr succeeds when any one of the changes took: check the speed.
    termios applied{};
    if (::tcgetattr(fd, &applied) != 0) return false;
    if (::cfgetospeed(&applied) != code) {
        errno = EINVAL;
        return false;
    }
    return ::tcflush(fd, TCIOFLUSH) == 0;
}

// Writes all of text, waiting for room while the deadline allows and the
// port is not being closed. True when every byte was written.
bool WriteAll(int fd, int wakeFd, std::string_view text)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline =
        Clock::now() + std::chrono::milliseconds(kSendWaitPerByteMs) * (static_cast<std::int64_t>(text.size()) + 1);
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return false;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        // poll takes an int: long waits go in steps of a minute.
        pollfd fds[2] = {{wakeFd, POLLIN, 0}, {fd, POLLOUT, 0}};
        const int ready = ::poll(fds, 2, static_cast<int>(std::min<std::int64_t>(left, 60000)));
        if (ready < 0 && errno != EINTR) return false;
        if (fds[0].revents != 0 || HangUpEvent(fds[1].revents)) return false;
    }
    return true;
}

}  // namespace

std::string SerialDevicePath(int comPort, const std::string& device)
{
    if (!device.empty()) return device;
    return platform::Format("/dev/ttyS%d", comPort - 1);
}

int SerialSpeed(int comPortBaud)
{
    return comPortBaud == 1 ? kFastSpeed : kSlowSpeed;
}

SerialConsole::SerialConsole(Log& log) : log_(log) {}

SerialConsole::~SerialConsole()
{
    Close();
}

bool SerialConsole::Fail(const std::string& path, int code)
{
    log_.Error(platform::Format("Can't open %s", path.c_str()), code);
    return false;
}

bool SerialConsole::Open(const LibrarySettings& settings, bool sayWhenDisabled)
{
    std::lock_guard<std::mutex> control(controlMutex_);
    CloseLocked();
    if (settings.comPort <= 0) {
        if (sayWhenDisabled) log_.Plain("Optional RS-232 is disabled");
        return false;
    }
    const int speed = SerialSpeed(settings.comPortBaud);
    auto port = std::make_shared<Port>();
    port->path = SerialDevicePath(settings.comPort, settings.comPortDevice);
    // O_NONBLOCK: neither the open nor a read or write waits for the line.
    port->fd = ::open(port->path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (port->fd < 0) return Fail(port->path, errno);
    if (::ioctl(port->fd, TIOCEXCL) != 0 || !SetLine(port->fd, speed)) return Fail(port->path, errno);
    port->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (port->wakeFd < 0) return Fail(port->path, errno);

    port->readerState = kRunning;
    try {
        reader_ = std::make_unique<WorkerThread>([port, &log = log_] { return RunReader(port, log); });
    } catch (const std::system_error& e) {
        return Fail(port->path, e.code().value());
    }
    {
        std::lock_guard<std::mutex> lock(portMutex_);
        port_ = port;
        readerPort_ = port;
    }
    log_.Plain(platform::Format("Port %s is opened at %d bps", port->path.c_str(), speed));
    return true;
}

void SerialConsole::Close()
{
    std::lock_guard<std::mutex> control(controlMutex_);
    CloseLocked();
}

void SerialConsole::CloseLocked()
{
    std::shared_ptr<Port> port;
    {
        std::lock_guard<std::mutex> lock(portMutex_);
        port = std::move(port_);
    }
    if (!port) return;
    int running = kRunning;
    port->readerState.compare_exchange_strong(running, kStopRequested);
    port->Wake();
    if (reader_ && reader_->Wait(kCloseWaitMs) == kWorkerTimedOut)
        log_.Plain(platform::Format("WRN: serial port %s: the reader did not stop within %d ms",
                                    port->path.c_str(), kCloseWaitMs));
    reader_.reset();
}

bool SerialConsole::IsOpen() const
{
    std::lock_guard<std::mutex> lock(portMutex_);
    return port_ != nullptr;
}

std::string SerialConsole::DevicePath() const
{
    std::lock_guard<std::mutex> lock(portMutex_);
    return port_ ? port_->path : std::string();
}

int SerialConsole::ReaderState() const
{
    std::lock_guard<std::mutex> lock(portMutex_);
    const std::shared_ptr<Port> port = readerPort_.lock();
    return port ? port->readerState.load() : kStopped;
}

bool SerialConsole::Send(std::string_view text)
{
    std::lock_guard<std::mutex> sending(sendMutex_);
    std::shared_ptr<Port> port;
    {
        std::lock_guard<std::mutex> lock(portMutex_);
        port = port_;
    }
    if (!port) return false;
    const bool whole = WriteAll(port->fd, port->wakeFd, text);
    log_.Plain((whole ? ">" : "?") + std::string(text));
    return whole;
}

int SerialConsole::RunReader(const std::shared_ptr<Port>& port, Log& log)
{
    SerialLineAssembler assembler;
    const SerialLineAssembler::LineSink logLine = [&log](std::string_view line) {
        log.Plain(ReceivedLogLine(line));
    };
    char buffer[kReadChunk];
    bool hungUp = false;
    while (!hungUp && port->readerState.load() == kRunning) {
        pollfd fds[2] = {{port->wakeFd, POLLIN, 0}, {port->fd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            // Only a signal may interrupt the wait; anything else would
            // return at once forever.
            hungUp = errno != EINTR;
            continue;
        }
        if (fds[0].revents != 0) break;
        if (fds[1].revents == 0) continue;
        const ssize_t n = ::read(port->fd, buffer, sizeof buffer);
        if (n > 0) {
            assembler.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), logLine);
            continue;
        }
        // Nothing read. After a hang-up (an unplugged adapter, a closed pty
        // master) the port reports POLLHUP or POLLERR and reads give 0 bytes
        // or EIO for good; any other failure yields nothing this time.
        const int error = n < 0 ? errno : 0;
        hungUp = HangUpEvent(fds[1].revents) || error == EIO || error == ENXIO || error == ENODEV;
    }
    if (hungUp && port->readerState.load() == kRunning)
        log.Plain(platform::Format("WRN: serial port %s closed by the device", port->path.c_str()));
    port->readerState = kStopped;
    return 0;
}

SerialConsole& LibrarySerialConsole(Library& library)
{
    static std::mutex creation;
    std::lock_guard<std::mutex> lock(creation);
    if (!library.serialConsole) library.serialConsole = std::make_shared<SerialConsole>(library.log);
    return *library.serialConsole;
}

}  // namespace kordex
