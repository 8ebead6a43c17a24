// The DICOM nodes the network tests talk to, all on the loopback interface:
// a listener that accepts connections and never answers, DCMTK's storescp,
// and a real Orthanc server with a configuration of the test's own. Every
// wait is bounded; the processes are stopped when their object goes.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace network_test {

inline constexpr const char* kLoopback = "127.0.0.1";

// A socket listening on a free loopback port, which it never accepts: the
// kernel completes the connection and nothing ever answers.
class SilentListener {
public:
    SilentListener()
    {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd_, 8) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
    }
    ~SilentListener()
    {
        if (fd_ >= 0) close(fd_);
    }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    int Port() const { return port_; }  // 0 when it could not listen
    // True while a connection waits to be accepted.
    bool Connected() const
    {
        pollfd wait{fd_, POLLIN, 0};
        return fd_ >= 0 && poll(&wait, 1, 0) == 1;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A loopback port nothing listens on right now.
inline int FreePort()
{
    const SilentListener probe;
    return probe.Port();
}

// True once something accepts connections on the loopback port.
inline bool Listening(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

// A program started with its arguments, output to a file; stopped (TERM,
// then KILL) when the object goes.
class Process {
public:
    Process() = default;
    Process(const std::vector<std::string>& argv, const std::string& outputFile) { Start(argv, outputFile); }
    ~Process() { Stop(); }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    void Start(const std::vector<std::string>& argv, const std::string& outputFile)
    {
        Stop();
        pid_ = fork();
        if (pid_ != 0) return;
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        FILE* out = std::fopen(outputFile.c_str(), "w");
        if (out != nullptr) {
            dup2(fileno(out), 1);
            dup2(fileno(out), 2);
        }
        execvp(args[0], args.data());
        _exit(127);
    }

    bool Running()
    {
        if (pid_ <= 0) return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) pid_ = -1;
        return pid_ > 0;
    }

    void Stop()
    {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        for (int i = 0; i < 200 && Running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
};

// Waits up to timeout for ready(), checking every 50 ms.
template <typename Ready>
bool WaitFor(Ready ready, std::chrono::milliseconds timeout = std::chrono::seconds(30))
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// A plain HTTP GET on the loopback port: the body, or "" with *status 0 when
// there was no answer.
inline std::string HttpGet(int port, const std::string& path, int* status = nullptr)
{
    if (status) *status = 0;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval timeout{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return {};
    }
    const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        close(fd);
        return {};
    }
    std::string response;
    char buffer[8192];
    for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) response.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    const std::size_t bodyAt = response.find("\r\n\r\n");
    if (response.rfind("HTTP/", 0) != 0 || bodyAt == std::string::npos) return {};
    if (status) *status = std::atoi(response.c_str() + response.find(' ') + 1);
    return response.substr(bodyAt + 4);
}

// DCMTK's storescp on a free loopback port, writing what it receives into
// its own folder; extra arguments go before the port.
class StoreScp {
public:
    explicit StoreScp(const std::vector<std::string>& extra = {})
    {
        port_ = FreePort();
        std::vector<std::string> argv = {"storescp", "--aetitle", "TESTSCP", "--output-directory", dir_.Path()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        argv.push_back(std::to_string(port_));
        process_.Start(argv, log_.File("storescp.log"));
        ready_ = WaitFor([this] { return Listening(port_); });
    }
    bool Ready() const { return ready_; }
    int Port() const { return port_; }
    const test_support::TempDir& Received() const { return dir_; }
    std::string Log() const { return test_support::ReadText(log_.File("storescp.log")); }

private:
    test_support::TempDir dir_, log_;
    int port_ = 0;
    bool ready_ = false;
    Process process_;
};

// A real Orthanc server: its own configuration, storage folder and free
// ports, reachable from the loopback only, no plugins, no authentication.
// It answers to the AE title "KXPACS" and checks the called AE title.
class OrthancServer {
public:
    static constexpr const char* kAeTitle = "KXPACS";

    OrthancServer() : httpPort_(FreePort()), dicomPort_(FreePort())
    {
        while (dicomPort_ == httpPort_) dicomPort_ = FreePort();
    }
    ~OrthancServer() { Stop(); }

    // Starts it and waits until its REST interface answers.
    bool Start()
    {
        const std::string config = dir_.File("orthanc.json");
        test_support::WriteText(
            config, "{\n"
                    "  \"Name\": \"kordex-test\",\n"
                    "  \"StorageDirectory\": \"" + dir_.Path() + "/storage\",\n"
                    "  \"IndexDirectory\": \"" + dir_.Path() + "/storage\",\n"
                    "  \"HttpPort\": " + std::to_string(httpPort_) + ",\n"
                    "  \"DicomPort\": " + std::to_string(dicomPort_) + ",\n"
                    "  \"DicomAet\": \"" + kAeTitle + "\",\n"
                    "  \"DicomCheckCalledAet\": true,\n"
                    "  \"RemoteAccessAllowed\": false,\n"
                    "  \"AuthenticationEnabled\": false,\n"
                    "  \"Plugins\": []\n"
                    "}\n");
        process_.Start({"/usr/sbin/Orthanc", config}, dir_.File("orthanc.log"));
        return WaitFor([this] {
            int status = 0;
            HttpGet(httpPort_, "/system", &status);
            return status == 200 || !process_.Running();
        }) && process_.Running() && Listening(dicomPort_);
    }
    void Stop() { process_.Stop(); }

    int DicomPort() const { return dicomPort_; }
    std::string Get(const std::string& path) const { return HttpGet(httpPort_, path); }
    std::string Log() const { return test_support::ReadText(dir_.File("orthanc.log")); }

private:
    test_support::TempDir dir_;
    int httpPort_, dicomPort_;
    Process process_;
};

}  // namespace network_test
