#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zn {

// What the byte-stream channels (TCP, serial) share.

// One character per byte, the byte being the character code.
std::string BytesAsText(std::string_view aBytes);

// The log line of a read up to a terminator: "Waiting for:" and the
// terminators joined by ","; with aHexLog followed by " [" and their codes.
std::string WaitingForLine(const std::vector<uint8_t>& aChars, bool aHexLog);

// Time since the start of a read.
class tZN_Stopwatch {
public:
    bool Exceeded(int32_t aMilliseconds) const {
        return std::chrono::steady_clock::now() - fStart > std::chrono::milliseconds(aMilliseconds);
    }

private:
    std::chrono::steady_clock::time_point fStart = std::chrono::steady_clock::now();
};

}  // namespace zn
