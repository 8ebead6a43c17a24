// SerialConsole: the optional RS-232 link to the sensor's service console.
//
// A text link for service use, no part of acquisition: every line the device
// sends is logged, and the service pages send command lines through Send.
//
// Port: /dev/ttyS<ComPort - 1>, or the device the [Settings] key
// ComPortDevice names (a USB serial adapter: /dev/ttyUSB0); ComPort 0 or less
// turns the link off. The port is opened for reading and writing, taken
// exclusively (TIOCEXCL: a second open fails with "busy" for anyone but
// root), and set to raw 8N1 without flow control (no XON/XOFF, no RTS/CTS;
// CLOCAL, so a missing carrier neither blocks nor hangs up) at 115200 bit/s
// when ComPortBaud is 1, else 19200 bit/s. Both queues are purged. Reads
// never block: the reader waits in poll and then reads what is waiting, at
// most 1024 bytes at a time.
//
// Log lines (to the file and the service sheet's list, no time prefix):
//   "Port /dev/ttyS0 is opened at 19200 bps"    open (the device path opened)
//   "ERR: Can't open /dev/ttyS0 (code N...)"    open failed, with the system's
//                                               text on the next line; no box
//   "Optional RS-232 is disabled"                ComPort <= 0, when asked
//   "<text"                                      a received line (at most 254
//                                               characters of it, see
//                                               serial_line_assembler.h)
//   ">text" / "?text"                            a command sent whole / not
//                                               (no line end is added)
//   "WRN: serial port %s closed by the device"   the device hung up (an
//                                               unplugged adapter); the reader
//                                               ends, the port stays open until
//                                               Close and further sends fail
//   "WRN: serial port %s: the reader did not stop within 2000 ms"
//                                               Close gave up waiting
// Read and write errors are not reported otherwise: a failed read yields
// nothing, a failed write shows only as the "?" form. A terminal keeps no
// error state beyond errno, so there is nothing to clear.
//
// Threads: Open and Close are called by the service sheet's thread and by
// the library's unload; Send by the sheet or a service worker; IsOpen and
// ReaderState from any thread. Calls are serialised internally. The reader
// thread only reads the port and logs.
//
// Close bound: Close wakes the reader (through an eventfd it polls) and waits
// for it at most kCloseWaitMs = 2000 ms. A reader still running then is
// detached, never killed: it keeps the port's descriptors alive by shared
// ownership and closes them when it ends, at its next wake-up. The log must
// outlive it; the library's unload waits for every worker before closing
// the log.
//
// Sends: a command is written whole or logged with "?"; waiting for room in
// the output queue lasts at most 1000 ms per byte plus 1000 ms, and Close
// cuts the wait short.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace kordex {

class Library;
class Log;
class WorkerThread;
struct LibrarySettings;

// The device path of the port: device when not empty, else
// "/dev/ttyS<comPort - 1>".
std::string SerialDevicePath(int comPort, const std::string& device);
// The line speed in bit/s: 115200 when comPortBaud is 1, else 19200.
int SerialSpeed(int comPortBaud);

class SerialConsole {
public:
    static constexpr int kCloseWaitMs = 2000;
    static constexpr std::size_t kReadChunk = 1024;

    // Reader states.
    static constexpr int kStopped = 0;
    static constexpr int kRunning = 1;
    static constexpr int kStopRequested = -1;

    // Lines go to log, which must outlive the console and its reader.
    explicit SerialConsole(Log& log);
    // Closes the port.
    ~SerialConsole();
    SerialConsole(const SerialConsole&) = delete;
    SerialConsole& operator=(const SerialConsole&) = delete;

    // Closes an open port first. With settings.comPort > 0 opens the port
    // (above), starts the reader and logs "Port %s is opened at %d bps";
    // a failure of any step logs "Can't open %s" in the error form and leaves
    // the port closed. With comPort <= 0 logs "Optional RS-232 is disabled"
    // when sayWhenDisabled is set. True when the port is open.
    bool Open(const LibrarySettings& settings, bool sayWhenDisabled);
    // Stops the reader (bounded, above) and closes the port. Nothing happens
    // when the port is closed.
    void Close();
    // True from a successful Open to Close.
    bool IsOpen() const;
    // Writes text as it is (no line end added) and logs ">" + text when every
    // byte was written, else "?" + text. Ignored (false, nothing logged) while
    // the port is closed. True when every byte was written.
    bool Send(std::string_view text);

    // The reader's state: kRunning, kStopRequested while Close waits, or
    // kStopped (never started, stopped, or ended after a hang-up).
    int ReaderState() const;
    // The device path of the open port ("" while closed).
    std::string DevicePath() const;

private:
    struct Port;

    // The reader thread's body: logs every line the device sends until the
    // port is closed or the device hangs up.
    static int RunReader(const std::shared_ptr<Port>& port, Log& log);
    void CloseLocked();
    bool Fail(const std::string& path, int code);

    Log& log_;
    std::mutex controlMutex_;       // Open and Close, one at a time
    std::mutex sendMutex_;          // one command at a time
    mutable std::mutex portMutex_;  // guards port_ (swapped by Open and Close)
    std::shared_ptr<Port> port_;    // null while closed
    std::weak_ptr<Port> readerPort_;  // the port of the last reader started
    std::unique_ptr<WorkerThread> reader_;
};

// The library's serial console, created on first use; the library's unload
// closes it before the log closes.
SerialConsole& LibrarySerialConsole(Library& library);

}  // namespace kordex
