#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "base/log_types.h"
#include "io/http_auth_type.h"
#include "io/http_transport.h"

namespace zn {

// Small synchronous HTTP client: posts a text body or fetches a URL, keeps
// the last status and response, and reports every exchange to OnWriteLog.
// Timeouts are whole seconds.
class ZN_HttpClient {
public:
    ZN_HttpClient();
    ~ZN_HttpClient();
    ZN_HttpClient(const ZN_HttpClient&) = delete;
    ZN_HttpClient& operator=(const ZN_HttpClient&) = delete;

    bool Post(const std::string& aURL, const std::string& aMessage);
    bool Get(const std::string& aURL);
    bool ManageCookies();
    void SetRequestHeader(const std::string& aKey, const std::string& aValue);
    // The exchanges underneath, for a channel that posts without the client's logging.
    tZN_HttpTransport& Transport() { return *fHttp; }

    znHTTPAuthType AuthType() const { return fAuthType; }
    void SetAuthType(znHTTPAuthType aValue) { fAuthType = aValue; }
    const std::string& User() const { return fUser; }
    void SetUser(const std::string& aValue) { fUser = aValue; }
    const std::string& Password() const { return fPassword; }
    void SetPassword(const std::string& aValue) { fPassword = aValue; }
    int32_t ReadTimeout() const { return fReadTimeout; }
    void SetReadTimeout(int32_t aValue) { fReadTimeout = aValue; }
    int32_t ConnectTimeout() const { return fConnectTimeout; }
    void SetConnectTimeout(int32_t aValue) { fConnectTimeout = aValue; }
    const std::string& Bearer() const { return fBearer; }
    void SetBearer(const std::string& aValue) { fBearer = aValue; }
    const std::string& UserAgent() const { return fUserAgent; }
    void SetUserAgent(const std::string& aValue) { fUserAgent = aValue; }
    const std::string& ContentType() const { return fContentType; }
    void SetContentType(const std::string& aValue) { fContentType = aValue; }
    const std::string& ContentCharset() const { return fContentCharset; }
    void SetContentCharset(const std::string& aValue) { fContentCharset = aValue; }
    int32_t LastStatusCode() const { return fLastStatusCode; }
    const std::string& LastStatusText() const { return fLastStatusText; }
    const std::string& Response() const { return fResponse; }
    // The last exchange sent its request and no whole HTTP answer came back:
    // the server may have acted on it without the client learning the result.
    bool AnswerLost() const;
    const std::string& ResponseContentType() const { return fResponseContentType; }
    const znWriteLogEvent& OnWriteLog() const { return fOnWriteLog; }
    void SetOnWriteLog(znWriteLogEvent aValue) { fOnWriteLog = std::move(aValue); }

private:
    // Before each exchange: everything at the first, then only what may change.
    void PrepareExchange();
    void ApplySettings();
    void ApplyAuthentication();
    // The last exchange failed in the library: its code and text become the status.
    void TakeLibraryFailure();
    void Log(tZN_MessageType aType, const std::string& aTitle, const std::string& aMessage) const;
    void LogRead() const;
    void LogStatus(tZN_MessageType aType, const std::string& aTitle) const;

    std::unique_ptr<tZN_HttpTransport> fHttp;
    bool fHTTPAlreadySet = false;
    znHTTPAuthType fAuthType = at_None;
    std::string fUser;
    std::string fPassword;
    int32_t fReadTimeout = 10;
    int32_t fConnectTimeout = 5;
    std::string fBearer;
    std::string fUserAgent;
    std::string fContentType;
    std::string fContentCharset = "utf-8";
    int32_t fLastStatusCode = 0;
    std::string fLastStatusText;
    std::string fResponse;
    std::string fResponseContentType;
    znWriteLogEvent fOnWriteLog;
};

}  // namespace zn
