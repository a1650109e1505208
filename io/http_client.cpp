/*
 * Implements the synchronous HTTP client over a transport created at construction. Post and Get
 * both call PrepareExchange first: the first exchange applies every setting, later ones only the
 * read timeout and authentication, so connect timeout, user agent and Content-Type must be set
 * before the first exchange. Each exchange logs its request and answer through the optional
 * OnWriteLog callback and leaves its status code and text in the Last fields, taking libcurl's
 * code and text when the transfer failed.
 */
#include "io/http_client.h"

#include "types/unicode.h"
#include "io/http_session.h"
#include "io/log_head.h"

namespace zn {

namespace {

// Widened to 64 bits before multiplying, e.g. 10 seconds becomes 10000.
int64_t Milliseconds(int32_t aSeconds) { return static_cast<int64_t>(aSeconds) * 1000; }

bool IsSuccess(int32_t aStatus) { return aStatus >= 200 && aStatus <= 299; }

// Redirects are not followed: their answer is the response.
bool IsPostSuccess(int32_t aStatus) { return IsSuccess(aStatus) || (aStatus >= 301 && aStatus <= 308); }

// Log titles show the length in UTF-16 units, not bytes.
std::string Length(const std::string& aText) { return std::to_string(Utf16Length(aText)); }

}  // namespace

ZN_HttpClient::ZN_HttpClient() : fHttp(NewHttpTransport()) {}

ZN_HttpClient::~ZN_HttpClient() = default;

void ZN_HttpClient::Log(tZN_MessageType aType, const std::string& aTitle, const std::string& aMessage) const {
    // Without a callback nothing is logged.
    if (fOnWriteLog) {
        fOnWriteLog(aTitle, aMessage, aType);
    }
}

void ZN_HttpClient::LogRead() const { Log(let_info, "Read [" + Length(fResponse) + "]", LogHead(fResponse)); }

void ZN_HttpClient::LogStatus(tZN_MessageType aType, const std::string& aTitle) const {
    Log(aType, aTitle, std::to_string(fLastStatusCode) + " - " + fLastStatusText);
}

void ZN_HttpClient::TakeLibraryFailure() {
    fLastStatusCode = fHttp->ErrorCode();
    fLastStatusText = fHttp->ErrorText();
}

void ZN_HttpClient::PrepareExchange() {
    if (fHTTPAlreadySet) {
        fHttp->SetReadTimeout(Milliseconds(fReadTimeout));
        ApplyAuthentication();
    } else {
        ApplySettings();
    }
}

void ZN_HttpClient::ApplySettings() {
    fHttp->SetConnectTimeout(Milliseconds(fConnectTimeout));
    fHttp->SetReadTimeout(Milliseconds(fReadTimeout));
    fHttp->SetUserAgent(fUserAgent);
    fHttp->SetHeader("Content-Type", fContentType);
    ApplyAuthentication();
    fHTTPAlreadySet = true;
}

// Flags set here stay on in the session: a later type that sets nothing
// keeps answering challenges as before.
void ZN_HttpClient::ApplyAuthentication() {
    switch (fAuthType) {
        case at_Basic:
            fHttp->SetBasicAuth(true);
            fHttp->SetLogin(fUser);
            fHttp->SetPassword(fPassword);
            break;
        case at_Digest:
            fHttp->SetLogin(fUser);
            fHttp->SetPassword(fPassword);
            fHttp->SetBasicAuth(false);
            fHttp->SetDigestAuth(true);
            break;
        case at_Bearer:
            fHttp->SetBearer(fBearer);
            break;
        case at_None:
            break;
    }
}

bool ZN_HttpClient::Post(const std::string& aURL, const std::string& aMessage) {
    bool result = false;
    Log(let_info, "Write", aURL);
    if (!aMessage.empty()) {
        Log(let_info, "Write [" + Length(aMessage) + "]", aMessage);
    }
    PrepareExchange();

    // XML, JSON and form-style bodies all go out as the body text with the
    // configured Content-Type.
    if (fHttp->Post(aURL, aMessage)) {
        // Status of a received answer; replaced below by the library's code when the transfer did
        // not finish.
        fLastStatusCode = fHttp->StatusCode();
        fLastStatusText = fHttp->StatusText();
        if (fHttp->Completed()) {
            fResponse = fHttp->Body();
            LogRead();
            fResponseContentType = fHttp->ContentType();
            result = true;
        } else {
            fResponse.clear();
            LogStatus(let_error, "PostXml method error");
            // An answer broken off is no answer: the failure is the library's.
            TakeLibraryFailure();
        }
        // Checked after any TakeLibraryFailure, so result turns false for a status that is neither
        // 2xx nor a redirect; e.g. a complete 302 answer keeps result true.
        if (!IsPostSuccess(fLastStatusCode)) {
            result = false;
            LogStatus(let_error, "HTTP Error");
        }
    } else {
        TakeLibraryFailure();
        LogStatus(let_error, "HTTP Error");
    }
    return result;
}

bool ZN_HttpClient::AnswerLost() const { return fHttp->RequestSent() && !fHttp->Completed(); }

bool ZN_HttpClient::Get(const std::string& aURL) {
    PrepareExchange();
    bool result = false;
    Log(let_info, "GET", aURL);
    // A failed or unfinished GET takes libcurl's code and text as its status.
    if (fHttp->Get(aURL) && fHttp->Completed()) {
        fLastStatusCode = fHttp->StatusCode();
        fLastStatusText = fHttp->StatusText();
    } else {
        TakeLibraryFailure();
    }
    // The body is kept whenever the transfer finished with any status; success still needs a 2xx,
    // so unlike Post a 302 fails.
    if (fHttp->Completed() && fHttp->StatusCode() > 0) {
        fResponse = fHttp->Body();
        LogRead();
        result = true;
    } else {
        fResponse.clear();
    }
    if (!IsSuccess(fLastStatusCode)) {
        LogStatus(let_error, "HTTP Error");
        result = false;
    }
    return result;
}

bool ZN_HttpClient::ManageCookies() {
    // Turns on the session's cookie engine for all later exchanges; always reports true.
    fHttp->KeepCookies();
    return true;
}

void ZN_HttpClient::SetRequestHeader(const std::string& aKey, const std::string& aValue) {
    fHttp->SetHeader(aKey, aValue);
}

}  // namespace zn
