#include "scripted_http_session.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "base/unicode.h"
#include "io/http_session.h"

namespace zn::fuzz {

namespace {

std::deque<std::string>& Answers() {
    static std::deque<std::string> answers;
    return answers;
}

constexpr std::string_view kStatusLine = "HTTP/1.1 ";

// The status of an answer that starts with its own status line.
std::optional<int32_t> StatusLineCode(std::string_view aAnswer) {
    if (!aAnswer.starts_with(kStatusLine) || aAnswer.size() < kStatusLine.size() + 4 ||
        aAnswer[kStatusLine.size() + 3] != '\n') {
        return std::nullopt;
    }
    int32_t code = 0;
    for (const char c : aAnswer.substr(kStatusLine.size(), 3)) {
        if (c < '0' || c > '9') return std::nullopt;
        code = code * 10 + (c - '0');
    }
    return code;
}

}  // namespace

void SetScriptedAnswers(std::string_view aInput) {
    Answers().clear();
    if (aInput.empty()) {
        return;
    }
    size_t start = 0;
    for (;;) {
        const size_t end = aInput.find(kAnswerSeparator, start);
        Answers().emplace_back(aInput.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
}

}  // namespace zn::fuzz

namespace zn {

tZN_HttpSession::tZN_HttpSession() : fCurl(nullptr) {}

tZN_HttpSession::~tZN_HttpSession() = default;

void tZN_HttpSession::SetConnectTimeout(int64_t aMilliseconds) { fConnectTimeout = aMilliseconds; }

void tZN_HttpSession::SetReadTimeout(int64_t aMilliseconds) { fReadTimeout = aMilliseconds; }

void tZN_HttpSession::SetUserAgent(const std::string& aUserAgent) { fUserAgent = aUserAgent; }

void tZN_HttpSession::SetHeader(const std::string&, const std::string&) {}

bool tZN_HttpSession::Get(const std::string& aURL) { return Perform(aURL, nullptr); }

bool tZN_HttpSession::Post(const std::string& aURL, const std::string& aBody) { return Perform(aURL, &aBody); }

std::string tZN_HttpSession::ErrorText() const { return curl_easy_strerror(fResult); }

bool tZN_HttpSession::Connected() const { return false; }

void tZN_HttpSession::Disconnect() {}

bool tZN_HttpSession::Perform(const std::string&, const std::string*) {
    auto& answers = fuzz::Answers();
    fBody.clear();
    fContentType.clear();
    if (answers.empty()) {
        fResult = CURLE_COULDNT_CONNECT;
        fStatusCode = 0;
        fStatusText.clear();
        fStatusLine.clear();
        return false;
    }
    std::string_view answer = answers.front();
    fResult = CURLE_OK;
    fStatusCode = 200;
    fStatusText = "OK";
    if (const auto status = fuzz::StatusLineCode(answer)) {
        fStatusCode = *status;
        fStatusText.clear();
        answer.remove_prefix(fuzz::kStatusLine.size() + 4);
    }
    fStatusLine = "HTTP/1.1 " + std::to_string(fStatusCode) + " " + fStatusText;
    fContentType = "text/xml";
    fBody = Utf16ToUtf8(Utf8ToUtf16(answer));
    answers.pop_front();
    return true;
}

}  // namespace zn
