/*
 * Registers the HTTP connection kind and implements a request/answer channel over one
 * ZN_HttpClient. The constructor builds the target URL and credentials from the connection and
 * routes the client's log lines into the channel's log. Each Write configures the client's
 * transport directly and sends one POST; the answer body and status are kept for Response and
 * ResponseCode, and failures are recorded as the channel's custom error. The read methods do not
 * read from the wire, since the answer arrives with the POST.
 */
#include "io/http_channel.h"

#include <algorithm>
#include <array>
#include <utility>

#include "types/error.h"
#include "io/channel_kinds.h"
#include "io/connection.h"
#include "io/http_session.h"
#include "io/log_head.h"

namespace zn {

namespace {

// A POST that ends with a 2xx status but fails otherwise (answer cut short).
constexpr int32_t kFailedWithSuccessStatus = 999;

// Only 200 through 299 count as success; redirects such as 302 do not.
bool IsSuccess(int32_t aCode) { return aCode >= 200 && aCode <= 299; }

// DecodeError searches this linearly; codes absent from the table decode as Unknown.
constexpr auto kStatusTexts = std::to_array<std::pair<int32_t, const char*>>({
    {100, "Continue"},
    {101, "Switching Protocol"},
    {102, "Processing (WebDAV)"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status (WebDAV)"},
    {208, "Multi-Status (WebDAV)"},
    {226, "IM Used (HTTP Delta encoding)"},
    {300, "Multiple Choice"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy "},
    {306, "unused"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Requested Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity (WebDAV)"},
    {423, "Locked (WebDAV)"},
    {424, "Failed Dependency (WebDAV)"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected (WebDAV)"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
});

// Registers the factory for HTTP connections during static initialisation.
[[maybe_unused]] const bool kRegistered = [] {
    RegisterChannelKind(znConnectionType::HTTP,
                        [](const kConnection& aConnection, const std::string& aDirectory, const std::string& aFileName) {
                            return std::make_unique<kIOHandler_HTTP>(&aConnection, aDirectory, aFileName);
                        });
    return true;
}();

}  // namespace

kIOHandler_HTTP::kIOHandler_HTTP(const kConnection* aConnection, const std::string& aDirectory,
                                 const std::string& aFileName)
    : kIOHandler(aConnection, aDirectory, aFileName), fHttpClient(std::make_unique<ZN_HttpClient>()) {
    if (aConnection != nullptr) {
        // An explicit URL wins; otherwise address and port are joined, e.g. address host with port
        // 8080 gives host:8080, and a port of zero or less leaves the address alone.
        if (!aConnection->URL().empty()) {
            fURL = aConnection->URL();
        } else {
            fURL = aConnection->Address();
            if (aConnection->Port() > 0) {
                fURL += ":" + std::to_string(aConnection->Port());
            }
        }
        SetAuthType(aConnection->AuthType());
        SetUser(aConnection->User());
        SetPassword(aConnection->Password());
    }
    // Client log lines go through the channel's WriteLog, so they land in the channel's log.
    fHttpClient->SetOnWriteLog([this](const std::string& aTitle, const std::string& aMessage, tZN_MessageType aType) {
        WriteLog(aTitle, aMessage, aType);
    });
    Session().SetConnectTimeout(fConnectTimeout);
}

kIOHandler_HTTP::~kIOHandler_HTTP() = default;

void kIOHandler_HTTP::SetAuthType(znHTTPAuthType aValue) {
    fAuthType = aValue;
    fHttpClient->SetAuthType(aValue);
}

void kIOHandler_HTTP::SetUser(const std::string& aValue) {
    fUser = aValue;
    fHttpClient->SetUser(aValue);
}

void kIOHandler_HTTP::SetPassword(const std::string& aValue) {
    fPassword = aValue;
    fHttpClient->SetPassword(aValue);
}

void kIOHandler_HTTP::SetContentType(const std::string& aValue) {
    fContentType = aValue;
    fHttpClient->SetContentType(aValue);
}

ZN_HttpClient& kIOHandler_HTTP::HttpClient() {
    // The channel's timeouts are divided by 1000 with integer division, e.g. 1500 becomes 1, and
    // are copied into the client on every call.
    fHttpClient->SetConnectTimeout(ConnectTimeout() / 1000);
    fHttpClient->SetReadTimeout(ReadTimeout() / 1000);
    return *fHttpClient;
}

tZN_HttpTransport& kIOHandler_HTTP::Session() const { return fHttpClient->Transport(); }

bool kIOHandler_HTTP::Connected() const { return Session().Connected(); }

bool kIOHandler_HTTP::Connect() {
    kIOHandler::Connect();
    Debug("URL=" + fURL);
    Session().SetConnectTimeout(fConnectTimeout);
    return true;
}

// Reports success only when the transport has no open socket afterwards.
bool kIOHandler_HTTP::Disconnect() {
    Session().Disconnect();
    return !Session().Connected();
}

void kIOHandler_HTTP::ClearBuffers() {}

bool kIOHandler_HTTP::Write(const std::string& aMessage) {
    WriteLog("Write [" + std::to_string(aMessage.size()) + "]", aMessage, let_info);
    // Basic and Digest switch the session's flags; None and Bearer leave whatever flags an earlier
    // Write set.
    switch (fAuthType) {
        case at_Basic:
            Session().SetBasicAuth(true);
            Session().SetDigestAuth(false);
            break;
        case at_Digest:
            Session().SetBasicAuth(false);
            Session().SetDigestAuth(true);
            break;
        case at_None:
        case at_Bearer:
            break;
    }
    // Credentials and Content-Type are pushed before every POST, so setters called between Writes
    // take effect on the next one.
    Session().SetLogin(fUser);
    Session().SetPassword(fPassword);
    Session().SetHeader("Content-Type", fContentType);
    // A printer that stops answering must not hold the caller forever.
    Session().SetReadTimeout(fReadTimeout);

    const bool answered = Session().Post(fURL, aMessage);
    // Success needs a status, a transfer that finished without a libcurl error, and a 2xx code.
    if (answered && Session().Completed() && IsSuccess(Session().StatusCode())) {
        fResponse = Session().Body();
        fResponseCode = Session().StatusCode();
    } else {
        // Without an answer the code is libcurl's error code.
        const int32_t code = answered ? Session().StatusCode() : Session().ErrorCode();
        // The status line is shown only for a finished transfer; otherwise libcurl's error text
        // describes the failure.
        const std::string message =
            answered && Session().Completed() ? Session().StatusLine() : Session().ErrorText();
        WriteLog("Post Error", message, let_error);
        // A 2xx code reaching here means the transfer broke off after the status, so the error
        // uses the 999 marker and omits the table text.
        if (!IsSuccess(code)) {
            fResponseCode = code;
            SetCustomError(code, message + " " + DecodeError(code));
            WriteLog("Post Error", std::to_string(code) + " " + DecodeError(code), let_error);
        } else {
            fResponseCode = kFailedWithSuccessStatus;
            SetCustomError(kFailedWithSuccessStatus, message);
        }
    }
    WriteLog("Read", "ResponseCode:" + std::to_string(fResponseCode) + "\r\n" + LogHead(fResponse), let_info);
    // A 999 marker is not 2xx, so the Write reports failure.
    return IsSuccess(fResponseCode);
}

// Both reads return nothing; the POST's answer is read through Response.
std::string kIOHandler_HTTP::ReadUpTo(const std::vector<uint8_t>&) { return {}; }

std::string kIOHandler_HTTP::ReadChars(int32_t) { return {}; }

// ReadAll and InputBufferContainsData throw instead, as the channel keeps no input buffer.
std::string kIOHandler_HTTP::ReadAll() { throw Error("ReadAll Unsupported"); }

std::string kIOHandler_HTTP::DecodeError(int32_t aErrorCode) {
    // e.g. 404 gives Not Found and 499 gives Unknown.
    const auto found = std::ranges::find(kStatusTexts, aErrorCode, &std::pair<int32_t, const char*>::first);
    return found != kStatusTexts.end() ? found->second : "Unknown";
}

bool kIOHandler_HTTP::InputBufferContainsData() { throw Error("InputBufferContainsData Unsupported"); }

void kIOHandler_HTTP::SetParameter(const std::string& aName, const std::string& aValue) {
    // The header is stored on the session and sent with every later request; a second call with
    // the same name, in any letter case, replaces the value.
    Session().SetHeader(aName, aValue);
}

}  // namespace zn
