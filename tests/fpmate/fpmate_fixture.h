#pragma once

// End-to-end setting: the shared library loaded as a host loads it, the
// emulator in-process on an ephemeral port, and a recording proxy between
// them. Device logs go to a temporary folder.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "exports/host.h"
#include "io_base/test_channel.h"
#include "printer_proxy.h"
#include "tools/fpmate-sim/simulator.h"

namespace zn::fpmate_test {

using zn::testing::Answer;
using zn::testing::LoadedLibrary;
using zn::testing::TempFolder;

inline const LoadedLibrary& Library() {
    static const LoadedLibrary library;
    return library;
}

// The text of the first element aName of a result fragment.
inline std::string Field(const std::string& aFragment, const std::string& aName) {
    const std::string open = "<" + aName + ">";
    const size_t start = aFragment.find(open);
    if (start == std::string::npos) return "<missing " + aName + ">";
    const size_t end = aFragment.find("</" + aName + ">", start);
    return aFragment.substr(start + open.size(), end - start - open.size());
}

inline std::string ReadText(const std::string& aPath) {
    std::ifstream file(aPath, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The log as written so far, once it holds aNeedle (the writer has a thread of
// its own); gives up after a few seconds.
inline std::string LogWith(const std::string& aLogFile, const std::string& aNeedle) {
    std::string log;
    for (int attempt = 0; attempt < 500; ++attempt) {
        log = ReadText(aLogFile);
        if (log.find(aNeedle) != std::string::npos && log.ends_with("\r\n")) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return log;
}

// The device log holds the whole story: it begins with the START banner, holds
// aLines in this order and ends with a whole line. Waits a few seconds for the
// writer's thread to get there.
inline void ExpectLogStory(const std::string& aLogFile, const std::vector<std::string>& aLines) {
    std::string log;
    const auto missing = [&]() -> const std::string* {
        size_t at = 0;
        for (const std::string& line : aLines) {
            at = log.find(line, at);
            if (at == std::string::npos) return &line;
            at += line.size();
        }
        return nullptr;
    };
    for (int attempt = 0; attempt < 500; ++attempt) {
        log = ReadText(aLogFile);
        if (missing() == nullptr && log.ends_with("\r\n")) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const size_t firstLineEnd = log.find("\r\n");
    EXPECT_NE(log.substr(0, firstLineEnd).find("*************************** START ***************************"),
              std::string::npos)
        << log;
    const std::string* lost = missing();
    EXPECT_EQ(lost, nullptr) << "not in its place: " << (lost != nullptr ? *lost : "") << "\n" << log;
    EXPECT_TRUE(log.ends_with("\r\n"));
}

// The responseData of an answer replaced by aData.
inline std::string WithResponseData(const std::string& aAnswer, const std::string& aData) {
    return std::regex_replace(aAnswer, std::regex("<responseData>[^<]*</responseData>"),
                              "<responseData>" + aData + "</responseData>");
}

// The responseData of an answer as the emulator gave it.
inline std::string ResponseData(const std::string& aAnswer) {
    std::smatch match;
    return std::regex_search(aAnswer, match, std::regex("<responseData>([^<]*)</responseData>")) ? match[1].str()
                                                                                                 : std::string();
}

class FpmateEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("ZNRP_HOME", fHome.String().c_str(), 1);
        fSim = std::make_unique<fpmate::Simulator>(SimulatorOptions());
        fSim->Start();
        fProxy = std::make_unique<PrinterProxy>(fSim->Port());
    }

    void TearDown() override {
        for (int handle : fOpened) Library().Call("CLOSE", Request(handle));
        fProxy.reset();
        fSim.reset();
        unsetenv("ZNRP_HOME");
    }

    virtual fpmate::SimulatorOptions SimulatorOptions() { return {}; }

    // A request for aHandle with the documents and parameters given.
    std::string Request(int aHandle, const std::string& aDocuments = "", const std::string& aParameters = "",
                        const std::string& aConnection = "") const {
        return "<Request><Driver>ZNRP_EPSFPXML_20</Driver><Handle>" + std::to_string(aHandle) +
               "</Handle><LogId>e2e</LogId><Connection><Type>http</Type><URL>" + PrinterUrl() + "</URL>" +
               aConnection + "</Connection><Parameters>" + aParameters + "</Parameters>" + aDocuments +
               "</Request>";
    }

    // Faults of the connection itself must reach the driver unproxied.
    std::string PrinterUrl() const { return fDirect ? fSim->Url() : fProxy->Url(); }

    Answer Call(const char* aExport, const std::string& aRequest) { return Library().Call(aExport, aRequest); }
    Answer Call(const char* aExport, int aHandle, const std::string& aDocuments = "",
                const std::string& aParameters = "") {
        return Call(aExport, Request(aHandle, aDocuments, aParameters));
    }

    // OPEN without handle; the new handle, closed at tear-down.
    int Open(const std::string& aConnection = "", const std::string& aParameters = "") {
        const Answer answer = Call("OPEN", Request(0, "", aParameters, aConnection));
        EXPECT_EQ(answer.result, 0) << answer.error;
        const int handle = std::stoi(Field(answer.output, "Handle"));
        fOpened.push_back(handle);
        return handle;
    }

    // The directIO commands posted since the last Clear, in order.
    std::vector<std::string> PostedCommands() const {
        std::vector<std::string> commands;
        const std::regex directIO("<directIO command=\"([0-9]+)\"");
        const std::regex command("<printerCommand><([A-Za-z]+)");
        for (const Exchange& exchange : fProxy->Exchanges()) {
            std::smatch match;
            if (std::regex_search(exchange.body, match, directIO) || std::regex_search(exchange.body, match, command)) {
                commands.push_back(match[1].str());
            } else {
                commands.push_back("document");
            }
        }
        return commands;
    }

    TempFolder fHome;
    std::unique_ptr<fpmate::Simulator> fSim;
    std::unique_ptr<PrinterProxy> fProxy;
    std::vector<int> fOpened;
    bool fDirect = false;
};

}  // namespace zn::fpmate_test
