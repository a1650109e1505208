/*
 * Builds, for each test, an emulator in the mode the fixture picks with a fixed serial, a
 * recording proxy in front of it, the library loaded, and a device opened through the proxy. The
 * handle answered by OPEN goes into every later request and is closed in TearDown. Request embeds
 * the connection and the subclass's DriverParameters, and PrintReceipt sends one receipt through
 * the PRINTFR export. The proxy is cleared after OPEN, so recorded traffic starts with the test's
 * own calls. Field, XmlUnescape and Compact read answers and fixtures.
 */
#pragma once

// One printer emulator behind a recording proxy, the library loaded as a host
// loads it, and a device opened on the emulator.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "exports/host.h"
#include "fpmate/printer_proxy.h"
#include "io_base/test_channel.h"
#include "tools/fpmate-sim/simulator.h"

namespace zn::test {

// The text of a result fragment's element, "" when it is absent.
inline std::string Field(const std::string& aFragment, const std::string& aName) {
    // Searches for the bare opening tag, so an element written with attributes, such as <Name
    // a="1">, is not found.
    const std::string open = "<" + aName + ">";
    const size_t start = aFragment.find(open);
    if (start == std::string::npos) return {};
    const size_t end = aFragment.find("</" + aName + ">", start);
    if (end == std::string::npos) return {};
    return aFragment.substr(start + open.size(), end - start - open.size());
}

// Replaces each entity kind in turn with &amp; last, so "&amp;lt;" becomes "&lt;" rather than "<".
// Each search resumes one past the replacement.
inline std::string XmlUnescape(std::string aText) {
    const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto& [entity, text] : entities) {
        for (size_t at = aText.find(entity); at != std::string::npos; at = aText.find(entity, at + 1)) {
            aText.replace(at, std::string(entity).size(), text);
        }
    }
    return aText;
}

// Posted text without the line breaks and indentation between elements, so
// fixtures can be written one element per line.
inline std::string Compact(const std::string& aText) {
    // Removes only whitespace runs that contain a line break between ">" and "<", so spaces in
    // text stay. Trailing spaces and breaks are cut, and a text of only whitespace becomes empty.
    const std::string compact = std::regex_replace(aText, std::regex(">\\s*\\n\\s*<"), "><");
    return compact.substr(0, compact.find_last_not_of(" \r\n") + 1);
}

class PrinterSession : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The weighed-item text is written with the regional separators.
        setenv("LC_ALL", "it_IT.UTF-8", 1);
    }

    void SetUp() override {
        // ZNRP_HOME points at the test's temporary folder before the library is loaded.
        setenv("ZNRP_HOME", fHome.String().c_str(), 1);
        fpmate::SimulatorOptions options;
        options.serial = "99MEX012345";
        options.mode = Mode();
        fSimulator = std::make_unique<fpmate::Simulator>(options);
        fSimulator->Start();
        fProxy = std::make_unique<fpmate_test::PrinterProxy>(fSimulator->Port());
        fLibrary = std::make_unique<testing::LoadedLibrary>();
        // OPEN goes out with handle 0. If it fails, SetUp stops with fHandle still 0, so TearDown
        // sends no CLOSE.
        const testing::Answer open = Call("OPEN", Request(0, Connection()));
        ASSERT_EQ(open.result, 0) << open.output << open.error;
        fHandle = std::stoi(Field(open.output, "Handle"));
        // Drops OPEN's traffic so tests see only their own posts.
        fProxy->Clear();
    }

    void TearDown() override {
        // Closes the device first, then releases library, proxy and emulator in the reverse of
        // their creation order.
        if (fHandle != 0) Call("CLOSE", Request(fHandle, ""));
        fLibrary.reset();
        fProxy.reset();
        fSimulator.reset();
        unsetenv("ZNRP_HOME");
    }

    virtual fpmate::FiscalMode Mode() const { return fpmate::FiscalMode::RT; }
    // Parameters every request of the session carries.
    virtual std::string DriverParameters() const { return ""; }

    std::string Connection() const {
        return "<Connection><Type>http</Type><URL>" + fProxy->Url() +
               "</URL><ConnectTimeout>3000</ConnectTimeout><ReadTimeout>7000</ReadTimeout></Connection>";
    }

    // Inside Parameters, DriverParameters comes before aParameters, and the body follows
    // Parameters.
    std::string Request(int aHandle, const std::string& aBody, const std::string& aParameters = "") const {
        return "<Request><Driver>ZNRP_EPSFPXML_20</Driver><Handle>" + std::to_string(aHandle) +
               "</Handle><LogId>till01</LogId>" + Connection() + "<Parameters>" + DriverParameters() + aParameters +
               "</Parameters>" +
               aBody + "</Request>";
    }

    testing::Answer Call(const char* aExport, const std::string& aRequest) const {
        return fLibrary->Call(aExport, aRequest);
    }

    testing::Answer PrintReceipt(const std::string& aReceipt, const std::string& aParameters = "") const {
        return Call("PRINTFR", Request(fHandle, aReceipt, aParameters));
    }

    // The fiscal documents posted since the last Clear.
    std::vector<std::string> PostedDocuments() const {
        std::vector<std::string> documents;
        for (const std::string& body : fProxy->Posted("<printerFiscal")) {
            // Report requests also begin with "<printerFiscal", so they are left out here.
            if (body.find("<printerFiscalReport") == std::string::npos) documents.push_back(body);
        }
        return documents;
    }

    // Temporary folder used as ZNRP_HOME; subclasses may also work in it.
    testing::TempFolder fHome;
    std::unique_ptr<fpmate::Simulator> fSimulator;
    std::unique_ptr<fpmate_test::PrinterProxy> fProxy;
    std::unique_ptr<testing::LoadedLibrary> fLibrary;
    // Zero until OPEN succeeds.
    int fHandle = 0;
};

}  // namespace zn::test
