/*
 * Replaces the HTTP transport with one that answers from a queue filled by SetScriptedAnswers.
 * Every Get or Post takes the next answer, whatever the URL or body, and an empty queue acts as an
 * unreachable printer. An answer may begin with its own status line to set the HTTP status;
 * otherwise the status is 200. The factory is installed during static initialisation, so every
 * session the tested code opens is scripted.
 */
#include "scripted_http_session.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "types/unicode.h"
#include "io/http_transport.h"

namespace zn::fuzz {

namespace {

std::deque<std::string>& Answers() {
    // A function-local static, so the queue exists before the static initialiser below or any
    // target uses it.
    static std::deque<std::string> answers;
    return answers;
}

constexpr std::string_view kStatusLine = "HTTP/1.1 ";
// libcurl's code for a server that cannot be reached.
constexpr int32_t kCouldNotConnect = 7;

// The status of an answer that starts with its own status line.
std::optional<int32_t> StatusLineCode(std::string_view aAnswer) {
    // Needs the prefix, three characters and a newline right after them, as in HTTP/1.1 401
    // followed by a newline; anything else is all body.
    if (!aAnswer.starts_with(kStatusLine) || aAnswer.size() < kStatusLine.size() + 4 ||
        aAnswer[kStatusLine.size() + 3] != '\n') {
        return std::nullopt;
    }
    int32_t code = 0;
    for (const char c : aAnswer.substr(kStatusLine.size(), 3)) {
        // A non-digit among the three characters makes the whole answer an ordinary body.
        if (c < '0' || c > '9') return std::nullopt;
        code = code * 10 + (c - '0');
    }
    return code;
}

// Answers from the script; settings are taken and ignored.
class tScriptedHttpSession final : public tZN_HttpTransport {
public:
    void SetConnectTimeout(int64_t) override {}
    void SetReadTimeout(int64_t) override {}
    void SetUserAgent(const std::string&) override {}
    void SetHeader(const std::string&, const std::string&) override {}
    void SetBasicAuth(bool) override {}
    void SetDigestAuth(bool) override {}
    void SetLogin(const std::string&) override {}
    void SetPassword(const std::string&) override {}
    void SetBearer(const std::string&) override {}
    void KeepCookies() override {}

    bool Get(const std::string&) override { return Perform(); }
    bool Post(const std::string&, const std::string&) override { return Perform(); }

    int32_t StatusCode() const override { return fStatusCode; }
    const std::string& StatusText() const override { return fStatusText; }
    const std::string& StatusLine() const override { return fStatusLine; }
    const std::string& Body() const override { return fBody; }
    const std::string& ContentType() const override { return fContentType; }
    bool Completed() const override { return fErrorCode == 0; }
    // A scripted failure stands for a printer that was never reached.
    bool RequestSent() const override { return fErrorCode == 0; }
    int32_t ErrorCode() const override { return fErrorCode; }
    std::string ErrorText() const override { return fErrorCode == 0 ? "No error" : "Couldn't connect to server"; }

    bool Connected() const override { return false; }
    void Disconnect() override {}

private:
    bool Perform();

    int32_t fErrorCode = 0;
    int32_t fStatusCode = 0;
    std::string fStatusText;
    std::string fStatusLine;
    std::string fBody;
    std::string fContentType;
};

bool tScriptedHttpSession::Perform() {
    auto& answers = Answers();
    // Cleared on every call, so no body from an earlier answer survives a failed one.
    fBody.clear();
    fContentType.clear();
    if (answers.empty()) {
        // A target that sends more requests than were scripted sees a connection error, with no
        // status code.
        fErrorCode = kCouldNotConnect;
        fStatusCode = 0;
        fStatusText.clear();
        fStatusLine.clear();
        return false;
    }
    std::string_view answer = answers.front();
    fErrorCode = 0;
    fStatusCode = 200;
    fStatusText = "OK";
    if (const auto status = StatusLineCode(answer)) {
        fStatusCode = *status;
        fStatusText.clear();
        // Removes the nine-character prefix, the three digits and the newline, leaving only the
        // body.
        answer.remove_prefix(kStatusLine.size() + 4);
    }
    fStatusLine = "HTTP/1.1 " + std::to_string(fStatusCode) + " " + fStatusText;
    fContentType = "text/xml";
    // The round trip through UTF-16 turns the body into valid UTF-8 before the reader sees it.
    fBody = Utf16ToUtf8(Utf8ToUtf16(answer));
    answers.pop_front();
    return true;
}

[[maybe_unused]] const bool kInstalled = [] {
    SetHttpTransportFactory([] { return std::make_unique<tScriptedHttpSession>(); });
    return true;
}();

}  // namespace

void SetScriptedAnswers(std::string_view aInput) {
    Answers().clear();
    // Empty input leaves the queue empty, so the first request fails to connect.
    if (aInput.empty()) {
        return;
    }
    size_t start = 0;
    for (;;) {
        const size_t end = aInput.find(kAnswerSeparator, start);
        // Consecutive separators, or one at the end, give empty answers, which come back as 200
        // with an empty body.
        Answers().emplace_back(aInput.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
}

}  // namespace zn::fuzz
