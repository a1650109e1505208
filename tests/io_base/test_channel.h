#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "io/channel_kinds.h"
#include "io/io_handler.h"

namespace zn::testing {

// A channel without a medium: it only carries the base class's log and
// error state.
class kIOHandler_Test : public kIOHandler {
public:
    using kIOHandler::kIOHandler;

    std::string ClassName() const override { return "kIOHandler_Test"; }
    bool Connected() const override { return fConnected; }
    bool Connect() override {
        kIOHandler::Connect();
        fConnected = true;
        return true;
    }
    bool Disconnect() override {
        fConnected = false;
        return true;
    }
    void ClearBuffers() override {}
    bool Write(const std::string&) override { return true; }
    std::string ReadUpTo(const std::vector<uint8_t>&) override { return {}; }
    std::string ReadChars(int32_t) override { return {}; }
    std::string ReadAll() override { return {}; }
    std::string DecodeError(int32_t) override { return {}; }
    bool InputBufferContainsData() override { return false; }
    void SetParameter(const std::string&, const std::string&) override {}

private:
    bool fConnected = false;
};

inline ChannelFactory TestChannelFactory() {
    return [](const kConnection& aConnection, const std::string& aDirectory, const std::string& aFileName) {
        return std::make_unique<kIOHandler_Test>(&aConnection, aDirectory, aFileName);
    };
}

// A fresh folder under the system's temporary folder, removed with the object.
class TempFolder {
public:
    TempFolder() {
        std::random_device random;
        fPath = std::filesystem::temp_directory_path() /
                ("zn_test_" + std::to_string(random()) + "_" + std::to_string(random()));
        std::filesystem::create_directories(fPath);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(fPath, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return fPath; }
    std::string String() const { return fPath.string(); }

private:
    std::filesystem::path fPath;
};

// The messages of a log file: each line without its time stamp and " - "
// separator; error lines keep "ERROR - " in front.
inline std::vector<std::string> LogMessages(const std::string& aFileName) {
    std::ifstream file(aFileName, std::ios::binary);
    std::vector<std::string> messages;
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // "yyyy-mm-dd hh:mm:ss:zzz - " is 26 characters.
        messages.push_back(line.size() >= 26 ? line.substr(26) : line);
    }
    return messages;
}

}  // namespace zn::testing
