#pragma once

// Plain socket server on an ephemeral loopback port for tests that need
// byte-exact answers, stalls or early closes. Connections are served one at
// a time by a session function on the server's thread.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

namespace zn::test {

class LoopbackServer;

class LoopbackConnection {
public:
    LoopbackConnection(LoopbackServer& aServer, int aSocket) : fServer(aServer), fSocket(aSocket) {}

    // Reads an HTTP request: the header block and a Content-Length body.
    std::string ReadHttpRequest();
    // Reads what arrives until aCount bytes or the peer closes or the server stops.
    std::string ReadBytes(size_t aCount);
    // MSG_NOSIGNAL makes a send to a closed peer fail instead of raising SIGPIPE; on any failure
    // the unsent rest is dropped without notice.
    void Send(std::string_view aBytes) {
        while (!aBytes.empty()) {
            const ssize_t sent = ::send(fSocket, aBytes.data(), aBytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) {
                return;
            }
            aBytes.remove_prefix(static_cast<size_t>(sent));
        }
    }
    // Sleeps aDuration or until the server stops; false when it stops.
    bool Wait(std::chrono::milliseconds aDuration);
    // Waits until the server stops.
    void Hold() { Wait(std::chrono::hours(1)); }

private:
    // Appends the bytes from one recv to aInto. It polls in 50 ms steps so that a stop is noticed,
    // and returns false when the peer closes, recv fails or the server stops.
    bool ReadSome(std::string& aInto);

    LoopbackServer& fServer;
    int fSocket;
};

class LoopbackServer {
public:
    using Session = std::function<void(LoopbackConnection&)>;

    // address is zero-initialised, so port 0 asks the system for a free port, which getsockname
    // later reads back into address.
    explicit LoopbackServer(Session aSession, int aBacklog = 16) : fSession(std::move(aSession)) {
        fListener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (fListener < 0 || ::bind(fListener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(fListener, aBacklog) != 0 ||
            ::getsockname(fListener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("loopback server: cannot listen");
        }
        fPort = ntohs(address.sin_port);
        // With no session, no thread runs but the socket still listens; ClosedPort counts on the
        // destructor closing it.
        if (fSession) {
            fThread = std::thread([this] { Run(); });
        }
    }
    ~LoopbackServer() { Stop(); }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    uint16_t Port() const { return fPort; }
    std::string Url(std::string_view aPath = "/") const {
        return "http://127.0.0.1:" + std::to_string(fPort) + std::string(aPath);
    }
    // The client's connect completes before the accept thread counts it:
    // wait a little for the count to settle.
    int Connections(int aAtLeast = 0) const {
        // Waits at most 500 × 10 ms, five seconds, then returns whatever the count is.
        for (int i = 0; i < 500 && fConnections < aAtLeast; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return fConnections;
    }

    // The notify wakes sessions blocked in Wait, and ReadSome sees the flag within 50 ms, so the
    // session returns and the join can finish. A second call finds no thread to join and the
    // listener already at -1.
    void Stop() {
        {
            std::lock_guard lock(fMutex);
            fStopping = true;
        }
        fStopped.notify_all();
        if (fThread.joinable()) {
            fThread.join();
        }
        if (fListener >= 0) {
            ::close(fListener);
            fListener = -1;
        }
    }
    bool Stopping() const {
        std::lock_guard lock(fMutex);
        return fStopping;
    }

    // A port on which nothing listens (free at the time of the call).
    static uint16_t ClosedPort() {
        LoopbackServer probe(nullptr);
        return probe.Port();
    }

private:
    friend class LoopbackConnection;

    void Run() {
        while (!Stopping()) {
            pollfd descriptor{fListener, POLLIN, 0};
            // The 50 ms poll keeps the loop from blocking in accept, so it checks the stop flag
            // regularly.
            if (::poll(&descriptor, 1, 50) <= 0) {
                continue;
            }
            const int connection = ::accept(fListener, nullptr, nullptr);
            if (connection < 0) {
                continue;
            }
            // The connection is counted before its session runs; the next client waits in the
            // backlog until this session returns.
            ++fConnections;
            LoopbackConnection peer(*this, connection);
            fSession(peer);
            ::close(connection);
        }
    }

    Session fSession;
    int fListener = -1;
    uint16_t fPort = 0;
    std::atomic<int> fConnections{0};
    mutable std::mutex fMutex;
    std::condition_variable fStopped;
    bool fStopping = false;
    std::thread fThread;
};

inline bool LoopbackConnection::Wait(std::chrono::milliseconds aDuration) {
    std::unique_lock lock(fServer.fMutex);
    // wait_for with a predicate returns true once fStopping is set, hence the negation; spurious
    // wakeups are absorbed.
    return !fServer.fStopped.wait_for(lock, aDuration, [this] { return fServer.fStopping; });
}

inline bool LoopbackConnection::ReadSome(std::string& aInto) {
    while (!fServer.Stopping()) {
        pollfd descriptor{fSocket, POLLIN, 0};
        if (::poll(&descriptor, 1, 50) <= 0) {
            continue;
        }
        char buffer[65536];
        const ssize_t received = ::recv(fSocket, buffer, sizeof(buffer), 0);
        if (received <= 0) {
            return false;
        }
        aInto.append(buffer, static_cast<size_t>(received));
        return true;
    }
    return false;
}

inline std::string LoopbackConnection::ReadHttpRequest() {
    std::string request;
    size_t headerEnd;
    // If the peer closes before the blank line, the partial bytes are returned as they are.
    while ((headerEnd = request.find("\r\n\r\n")) == std::string::npos) {
        if (!ReadSome(request)) {
            return request;
        }
    }
    size_t bodyLength = 0;
    // A lowercased copy matches Content-Length in any case. 15 is the length of "content-length:",
    // and stoul skips the blank after it, so "Content-Length: 5" waits for five bytes past
    // headerEnd + 4. A value that is not a number makes stoul throw.
    std::string lower = request.substr(0, headerEnd);
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (const size_t at = lower.find("content-length:"); at != std::string::npos) {
        bodyLength = std::stoul(lower.substr(at + 15));
    }
    while (request.size() < headerEnd + 4 + bodyLength) {
        if (!ReadSome(request)) {
            break;
        }
    }
    return request;
}

inline std::string LoopbackConnection::ReadBytes(size_t aCount) {
    std::string data;
    // A single recv can bring more than the bytes still missing, so the result may be longer than
    // aCount.
    while (data.size() < aCount && ReadSome(data)) {
    }
    return data;
}

}  // namespace zn::test
