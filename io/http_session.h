#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zn {

// One libcurl easy handle and the settings it carries from one request to
// the next. The handle keeps its connections alive, so consecutive requests
// to the same server reuse them. Settings take effect at the next request.
class tZN_HttpSession {
public:
    tZN_HttpSession();
    ~tZN_HttpSession();
    tZN_HttpSession(const tZN_HttpSession&) = delete;
    tZN_HttpSession& operator=(const tZN_HttpSession&) = delete;

    // Milliseconds. The read timeout bounds each answer as a whole: from the
    // moment the request has gone out, however slowly the answer drips. A
    // value <= 0 counts as one second: no exchange waits forever.
    void SetConnectTimeout(int64_t aMilliseconds);
    void SetReadTimeout(int64_t aMilliseconds);
    int64_t ConnectTimeout() const { return fConnectTimeout; }
    int64_t ReadTimeout() const { return fReadTimeout; }

    // Empty: no User-Agent header.
    void SetUserAgent(const std::string& aUserAgent);
    // Replaces a header of that name (any case) or adds it; an empty value
    // sends no such header. Line breaks are dropped.
    void SetHeader(const std::string& aName, const std::string& aValue);

    // Basic alone sends credentials with the first request; digest answers a
    // 401 challenge within the same request.
    void SetBasicAuth(bool aOn) { fBasicAuth = aOn; }
    void SetDigestAuth(bool aOn) { fDigestAuth = aOn; }
    void SetLogin(const std::string& aLogin) { fLogin = aLogin; }
    void SetPassword(const std::string& aPassword) { fPassword = aPassword; }
    void SetBearer(const std::string& aToken) { fBearer = aToken; }
    // Cookies received are kept in memory and sent back.
    void KeepCookies() { fKeepCookies = true; }

    // One exchange each; true when an HTTP response came back (its body may
    // still have been cut short: see Completed). A URL without scheme is http.
    bool Get(const std::string& aURL);
    bool Post(const std::string& aURL, const std::string& aBody);

    // Outcome of the last exchange.
    int32_t StatusCode() const { return fStatusCode; }
    const std::string& StatusText() const { return fStatusText; }
    // The whole status line, "HTTP/1.1 401 Unauthorized".
    const std::string& StatusLine() const { return fStatusLine; }
    // Valid UTF-8: invalid sequences of the received bytes become U+FFFD. An
    // answer body over kMaxAnswerBytes fails the exchange with
    // CURLE_FILESIZE_EXCEEDED as soon as it is known to be too long.
    static constexpr curl_off_t kMaxAnswerBytes = 32 * 1024 * 1024;
    const std::string& Body() const { return fBody; }
    const std::string& ContentType() const { return fContentType; }
    bool Completed() const { return fResult == CURLE_OK; }
    // The request went out on a connection: the server may have acted on it.
    bool RequestSent() const { return fRequestSent; }
    int32_t ErrorCode() const { return static_cast<int32_t>(fResult); }
    std::string ErrorText() const;

    // A connection to the last server is open and kept for the next request.
    bool Connected() const;
    // Closes the kept connections.
    void Disconnect();

private:
    bool Perform(const std::string& aURL, const std::string* aBody);
    void ApplyOptions(const std::string& aURL, const std::string* aBody, curl_slist*& aHeaders);
    void Touch();

    static size_t OnHeader(char* aData, size_t aSize, size_t aCount, void* aSelf);
    static size_t OnBody(char* aData, size_t aSize, size_t aCount, void* aSelf);
    static int OnPrereq(void* aSelf, char*, char*, int, int);
    static int OnProgress(void* aSelf, curl_off_t, curl_off_t, curl_off_t, curl_off_t aUploaded);

    CURL* fCurl;
    int64_t fConnectTimeout = 5000;
    int64_t fReadTimeout = 10000;
    std::string fUserAgent;
    std::vector<std::pair<std::string, std::string>> fHeaders;
    bool fBasicAuth = false;
    bool fDigestAuth = false;
    std::string fLogin;
    std::string fPassword;
    std::string fBearer;
    bool fKeepCookies = false;

    int32_t fStatusCode = 0;
    std::string fStatusText;
    std::string fStatusLine;
    std::string fRawBody;
    std::string fBody;
    std::string fContentType;
    CURLcode fResult = CURLE_OK;

    // A request goes out once: libcurl would send it again on a fresh
    // connection when a reused one dies before any answer, and a printer may
    // have run it already.
    bool fPosting = false;
    bool fRequestSent = false;
    bool fAnswerStarted = false;
    bool fResendRefused = false;
    bool fAnswerTooLong = false;

    // Answer deadline: armed once the request goes out, moved on by the
    // request's bytes only, so that a dripping answer cannot hold it off.
    bool fWatching = false;
    bool fReadTimedOut = false;
    curl_off_t fUploaded = 0;
    std::chrono::steady_clock::time_point fLastActivity;
};

}  // namespace zn
