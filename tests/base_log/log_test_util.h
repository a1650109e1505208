/*
 * Helpers shared by the log tests: a temporary folder removed at the end, reading a whole file or
 * its CR LF lines, a polling wait for conditions met on writer threads, and a sorted folder
 * listing.
 */
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace zn::test {

// A fresh folder under the system's temporary folder, removed at the end.
class TempFolder {
public:
    TempFolder() {
        // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable buffer;
        // fPath takes the name it created.
        std::string pattern = (std::filesystem::temp_directory_path() / "znlog_XXXXXX").string();
        fPath = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        // The error_code form keeps a failed removal from throwing out of the destructor.
        std::error_code error;
        std::filesystem::remove_all(fPath, error);
    }
    // Copying is barred so two objects never remove the same folder.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return fPath; }
    std::string operator/(const std::string& aName) const { return fPath + "/" + aName; }

private:
    std::string fPath;
};

inline std::string ReadFile(const std::string& aPath) {
    // Binary mode keeps CR LF as written, which ReadLines relies on.
    std::ifstream in(aPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Lines ended by CR LF; a text not ending with CR LF yields its rest too.
inline std::vector<std::string> ReadLines(const std::string& aPath) {
    const std::string text = ReadFile(aPath);
    std::vector<std::string> lines;
    size_t start = 0;
    // For "a\r\nb" this yields "a" and then the tail "b"; "a\r\n" yields only "a", and an empty
    // file yields nothing.
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    if (start < text.size()) {
        lines.push_back(text.substr(start));
    }
    return lines;
}

// Generous deadline: the machine may be busy.
inline bool WaitFor(const std::function<bool()>& aCondition,
                    std::chrono::milliseconds aTimeout = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + aTimeout;
    while (!aCondition()) {
        // The condition is tested before the deadline, so one already true returns at once.
        // Polling every 5 ms keeps the wait short without spinning.
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

inline std::vector<std::string> FilesIn(const std::string& aFolder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(aFolder)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives no fixed order; sorting makes the lists comparable.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace zn::test
