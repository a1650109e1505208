/*
 * Provides the test client and fixture for the simulator. Http runs one blocking libcurl request
 * and collects body, headers and status; Envelope and DirectIoBody build the request XML, and
 * ParseAnswer turns a reply into an FpAnswer. SimulatorTest gives each test a fresh simulator in
 * its own temporary state folder, and Post, DirectIo and DirectIoData layer on Http and
 * ParseAnswer in that order. Item, Cash and SaleReceipt build receipt elements.
 */
#include "sim_client.h"

#include <curl/curl.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>

namespace simtest {

namespace {

// libcurl write and header callback; returning the full byte count tells libcurl everything was
// taken, and any other count would abort the transfer.
size_t Collect(char* aData, size_t aSize, size_t aCount, void* aTarget) {
    static_cast<std::string*>(aTarget)->append(aData, aSize * aCount);
    return aSize * aCount;
}

}  // namespace

HttpResult Http(const std::string& aMethod, const std::string& aUrl, const std::string& aBody,
                const HttpOptions& aOptions) {
    HttpResult result;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, aUrl.c_str());
    // Keeps libcurl from using signals for its timeouts, which multi-threaded use requires.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, aOptions.timeoutMs);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
    // Raw response headers go to result.headers so tests can search them for challenges and
    // content types.
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &result.headers);
    // Stays null for requests other than POST; freeing a null list is a no-op.
    curl_slist* headers = nullptr;
    if (aMethod == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // POSTFIELDS does not copy the data; aBody outlives the synchronous perform call. The
        // explicit size sends bodies with NUL bytes whole.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, aBody.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(aBody.size()));
        headers = curl_slist_append(headers, ("Content-Type: " + aOptions.contentType).c_str());
        // An empty Expect header stops libcurl from waiting for a 100 Continue reply.
        headers = curl_slist_append(headers, "Expect:");
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    }
    // Authentication is set only for a non-empty user, as digest or basic by aOptions.digest.
    if (!aOptions.user.empty()) {
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, aOptions.digest ? CURLAUTH_DIGEST : CURLAUTH_BASIC);
        curl_easy_setopt(curl, CURLOPT_USERNAME, aOptions.user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, aOptions.password.c_str());
    }
    result.curlCode = curl_easy_perform(curl);
    // The response code stays 0 when no HTTP answer arrived, which tests use to spot dropped
    // connections.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return result;
}

// The default namespace is "s" while the prefix s is bound to the SOAP namespace; the Body element
// itself carries no prefix.
std::string Envelope(const std::string& aInner) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><Envelope xmlns=\"s\" "
           "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><Body>" +
           aInner + "</Body></Envelope>";
}

// Values go in as given without XML escaping, so they must not hold quotes, '<' or '&'.
std::string DirectIoBody(const std::string& aCommand, const std::string& aData) {
    return "<printerCommand><directIO command=\"" + aCommand + "\" data=\"" + aData +
           "\" comment=\"test\"/></printerCommand>";
}

// A missing element, or an answer without addInfo, yields an empty string.
std::string FpAnswer::Info(const char* aName) const {
    return addInfo.child(aName).text().get();
}

// Reads lineNumber1, lineNumber2 and so on, stopping at the first number that is missing.
std::vector<std::string> FpAnswer::Lines() const {
    std::vector<std::string> lines;
    for (int i = 1;; ++i) {
        const pugi::xml_node line = addInfo.child("lineCount").child(("lineNumber" + std::to_string(i)).c_str());
        if (!line) break;
        lines.push_back(line.text().get());
    }
    return lines;
}

// The document lives in a shared_ptr because addInfo points into it, and copies of the answer
// share it. parse_ws_pcdata_single keeps text made only of spaces, so blank-padded fields are not
// lost.
FpAnswer ParseAnswer(HttpResult aHttp) {
    FpAnswer answer;
    answer.http = std::move(aHttp);
    answer.document = std::make_shared<pugi::xml_document>();
    // An unparseable body returns parsed false, success false and status 0.
    if (!answer.document->load_string(answer.http.body.c_str(), pugi::parse_default | pugi::parse_ws_pcdata_single)) {
        return answer;
    }
    const pugi::xml_node response =
        answer.document->document_element().child("soapenv:Body").child("response");
    if (!response) return answer;
    answer.parsed = true;
    // Only the exact text "true" counts as success.
    answer.success = std::string(response.attribute("success").as_string()) == "true";
    answer.code = response.attribute("code").as_string();
    // A missing status attribute reads as -1, apart from the 0 of an unparsed answer.
    answer.status = response.attribute("status").as_int(-1);
    answer.addInfo = response.child("addInfo");
    return answer;
}

// Only the state folder is set; every other option keeps its default.
fpmate::SimulatorOptions SimulatorTest::DefaultOptions() const {
    fpmate::SimulatorOptions options;
    options.stateDir = fStateDir;
    return options;
}

// The folder name combines process id, suite and test, with characters other than letters, digits
// and '-' replaced by '_', so parallel runs and tests do not share state.
void SimulatorTest::SetUp() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') c = '_';
    }
    fStateDir =
        (std::filesystem::temp_directory_path() / ("fpmate-sim-" + std::to_string(getpid()) + "-" + name)).string();
    // Clears anything left in the folder by an earlier run of the same test.
    std::filesystem::remove_all(fStateDir);
    Restart(DefaultOptions());
}

void SimulatorTest::TearDown() {
    // The simulator is destroyed first so it has stopped before its folder is removed.
    fSim.reset();
    std::filesystem::remove_all(fStateDir);
}

void SimulatorTest::Restart(fpmate::SimulatorOptions aOptions) {
    // The old simulator is destroyed before the new one starts, so it no longer holds the state or
    // its port.
    fSim.reset();
    fSim = std::make_unique<fpmate::Simulator>(aOptions);
    fSim->Start();
}

std::string SimulatorTest::ServiceUrl() const {
    return fSim->Url() + "/cgi-bin/fpmate.cgi?devid=local_printer&timeout=12000";
}

// Wraps the inner element in the envelope and parses the reply.
FpAnswer SimulatorTest::Post(const std::string& aInner, const HttpOptions& aOptions) {
    return ParseAnswer(Http("POST", ServiceUrl(), Envelope(aInner), aOptions));
}

FpAnswer SimulatorTest::DirectIo(const std::string& aCommand, const std::string& aData) {
    return Post(DirectIoBody(aCommand, aData));
}

// Uses non-fatal expectations, so the test goes on and receives whatever responseData there is,
// possibly empty.
std::string SimulatorTest::DirectIoData(const std::string& aCommand, const std::string& aData) {
    const FpAnswer answer = DirectIo(aCommand, aData);
    EXPECT_TRUE(answer.success) << "directIO " << aCommand << " " << aData << ": " << answer.http.body;
    EXPECT_EQ(answer.Info("responseCommand"), aCommand);
    return answer.Info("responseData");
}

// Department and justification are fixed at 1.
std::string Item(const std::string& aDescription, const std::string& aQuantity, const std::string& aPrice,
                 const std::string& aVatId) {
    return "<printRecItem operator=\"01\" description=\"" + aDescription + "\" quantity=\"" + aQuantity +
           "\" unitPrice=\"" + aPrice + "\" vatID=\"" + aVatId + "\" department=\"1\" justification=\"1\"/>";
}

// A cash payment with fixed payment type 0 and index 00.
std::string Cash(const std::string& aAmount) {
    return "<printRecTotal operator=\"01\" description=\"CONTANTI\" payment=\"" + aAmount +
           "\" paymentType=\"0\" index=\"00\"/>";
}

// 2 x 1.50 = 3.00 plus 10.00, less the 1.00 discount, makes 12.00; 20.00 cash is tendered.
std::string SaleReceipt() {
    return "<printerFiscalReceipt><beginFiscalReceipt operator=\"01\"/>" + Item("PANE", "2.000", "1.500", "2") +
           Item("VINO", "1.000", "10.000", "1") +
           "<printRecItemAdjustment operator=\"01\" adjustmentType=\"0\" description=\"SCONTO VINO\" "
           "amount=\"1.00\"/><printRecSubtotal operator=\"01\"/>" +
           Cash("20.00") + "<endFiscalReceipt operator=\"01\"/></printerFiscalReceipt>";
}

}  // namespace simtest
