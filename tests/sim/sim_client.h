#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "tools/fpmate-sim/simulator.h"

namespace simtest {

struct HttpResult {
    int curlCode = 0;  // CURLcode
    long status = 0;
    std::string body;
    std::string headers;
};

struct HttpOptions {
    std::string user;
    std::string password;
    bool digest = false;
    long timeoutMs = 15000;
    std::string contentType = "text/xml; charset=UTF-8";
};

HttpResult Http(const std::string& aMethod, const std::string& aUrl, const std::string& aBody = {},
                const HttpOptions& aOptions = {});

// The SOAP envelope the driver posts around one root element.
std::string Envelope(const std::string& aInner);
std::string DirectIoBody(const std::string& aCommand, const std::string& aData);

// A parsed answer of the fpmate service.
struct FpAnswer {
    HttpResult http;
    bool parsed = false;
    bool success = false;
    std::string code;
    int status = 0;
    std::shared_ptr<pugi::xml_document> document;
    pugi::xml_node addInfo;

    std::string Info(const char* aName) const;
    // Texts of lineCount/lineNumberN, in order.
    std::vector<std::string> Lines() const;
};

FpAnswer ParseAnswer(HttpResult aHttp);

// A started simulator in a temporary state folder, with helpers to talk to it.
class SimulatorTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Recreates the simulator with these options (the state folder is kept).
    void Restart(fpmate::SimulatorOptions aOptions);
    fpmate::SimulatorOptions DefaultOptions() const;

    std::string ServiceUrl() const;
    FpAnswer Post(const std::string& aInner, const HttpOptions& aOptions = {});
    FpAnswer DirectIo(const std::string& aCommand, const std::string& aData);
    // responseData of a directIO that must succeed.
    std::string DirectIoData(const std::string& aCommand, const std::string& aData);

    std::string fStateDir;
    std::unique_ptr<fpmate::Simulator> fSim;
};

// Elements of a fiscal receipt.
std::string Item(const std::string& aDescription, const std::string& aQuantity, const std::string& aPrice,
                 const std::string& aVatId = "1");
std::string Cash(const std::string& aAmount);
// The sale of the tests: 2 x 1.50 at VAT 2, 10.00 at VAT 1, 1.00 off, 20.00 cash: total 12.00.
std::string SaleReceipt();

}  // namespace simtest
