#pragma once

// A pseudo-terminal standing in for serial port COMn: ZNRP_COM_DIR names a
// temporary folder whose file "COMn" links to the terminal's port side, and
// the test plays the printer on the other side.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "io_base/test_channel.h"
#include "rtserver/plugin_test_util.h"

namespace zn::test {

class PseudoSerialPort {
public:
    static constexpr uint32_t kNumber = 7;

    PseudoSerialPort() : fEnv("ZNRP_COM_DIR", fFolder.String()) {
        if (::openpty(&fPrinter, &fPort, nullptr, nullptr, nullptr) != 0) {
            throw std::runtime_error("openpty failed");
        }
        // The port side stays open here too, so that closing the port under
        // test does not hang the line up.
        std::filesystem::create_symlink(::ttyname(fPort), Path());
    }
    ~PseudoSerialPort() {
        ::close(fPrinter);
        ::close(fPort);
    }
    PseudoSerialPort(const PseudoSerialPort&) = delete;
    PseudoSerialPort& operator=(const PseudoSerialPort&) = delete;

    // Where the port under test finds its device.
    std::filesystem::path Path() const { return fFolder.Path() / ("COM" + std::to_string(kNumber)); }
    const std::filesystem::path& Folder() const { return fFolder.Path(); }

    // The printer sends.
    void Send(std::string_view aBytes) const {
        while (!aBytes.empty()) {
            const ssize_t sent = ::write(fPrinter, aBytes.data(), aBytes.size());
            if (sent <= 0) throw std::runtime_error("pseudo-terminal write failed");
            aBytes.remove_prefix(static_cast<size_t>(sent));
        }
    }

    // What the printer received, up to aCount bytes within ten seconds.
    std::string Receive(size_t aCount) const {
        std::string bytes;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (bytes.size() < aCount && std::chrono::steady_clock::now() < deadline) {
            pollfd printer{fPrinter, POLLIN, 0};
            if (::poll(&printer, 1, 100) <= 0) continue;
            char buffer[256];
            const ssize_t n = ::read(fPrinter, buffer, std::min(sizeof buffer, aCount - bytes.size()));
            if (n <= 0) break;
            bytes.append(buffer, static_cast<size_t>(n));
        }
        return bytes;
    }

    // The line settings of the port side as the system holds them.
    termios Settings() const {
        termios settings{};
        ::tcgetattr(fPort, &settings);
        return settings;
    }
    void SetSettings(const termios& aSettings) const { ::tcsetattr(fPort, TCSANOW, &aSettings); }

    // The printer goes away: the line hangs up.
    void HangUp() {
        ::close(fPrinter);
        fPrinter = -1;
    }

private:
    testing::TempFolder fFolder;
    testing::ScopedEnv fEnv;
    int fPrinter = -1;
    int fPort = -1;
};

}  // namespace zn::test
