/*
 * Implements the HTTP transport with one libcurl easy handle per session. Setters only store
 * values; each Get or Post runs Perform, which resets the per-request state, applies every option
 * afresh, runs the transfer synchronously, then normalises the libcurl result and decodes the
 * status and body. Four callbacks feed the session during the transfer: OnHeader records the
 * status line and content type, OnBody collects the body up to a size limit, OnPrereq refuses a
 * silent resend of a POST, and OnProgress enforces the answer deadline. Callers read the results
 * through the getters until the next request.
 */
#include "io/http_session.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "types/error.h"
#include "types/unicode.h"

namespace zn {

namespace {

std::once_flag gCurlInitialised;

// If curl_global_init throws, std::call_once leaves the flag unset, so the next session tries
// again.
void InitialiseCurl() {
    std::call_once(gCurlInitialised, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            throw Error("libcurl could not be initialised");
        }
    });
}

// Each handle relies on the process-wide libcurl setup done once; a failed allocation throws
// rather than returning null.
CURL* NewHandle() {
    InitialiseCurl();
    CURL* handle = curl_easy_init();
    if (handle == nullptr) {
        throw Error("libcurl could not create an HTTP session");
    }
    return handle;
}

// ASCII-only folding; strings of different length never match, e.g. content-type equals
// Content-Type.
bool EqualsNoCase(std::string_view aLeft, std::string_view aRight) {
    return std::ranges::equal(aLeft, aRight, [](unsigned char l, unsigned char r) {
        return std::tolower(l) == std::tolower(r);
    });
}

// Strips spaces, tabs, CR and LF from both ends; an all-blank text becomes empty.
std::string_view Trim(std::string_view aText) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!aText.empty() && blank(aText.front())) {
        aText.remove_prefix(1);
    }
    while (!aText.empty() && blank(aText.back())) {
        aText.remove_suffix(1);
    }
    return aText;
}

// Pure ASCII is returned as is; anything else is round-tripped through UTF-16.
std::string AsText(std::string aBytes) {
    const bool ascii = std::ranges::all_of(aBytes, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return ascii ? aBytes : Utf16ToUtf8(Utf8ToUtf16(aBytes));
}

// Status line "HTTP/1.1 200 OK": the reason phrase, empty when the server
// sent none.
std::string_view ReasonPhrase(std::string_view aStatusLine) {
    const size_t codeStart = aStatusLine.find(' ');
    if (codeStart == std::string_view::npos) {
        return {};
    }
    // e.g. HTTP/1.1 200 OK gives OK, while HTTP/2 200 has no second space and gives empty.
    const size_t reasonStart = aStatusLine.find(' ', codeStart + 1);
    if (reasonStart == std::string_view::npos) {
        return {};
    }
    return Trim(aStatusLine.substr(reasonStart + 1));
}

// One libcurl easy handle: it keeps its connections alive, so consecutive
// requests to the same server reuse them.
class tZN_HttpSession final : public tZN_HttpTransport {
public:
    tZN_HttpSession();
    ~tZN_HttpSession() override;
    tZN_HttpSession(const tZN_HttpSession&) = delete;
    tZN_HttpSession& operator=(const tZN_HttpSession&) = delete;

    void SetConnectTimeout(int64_t aMilliseconds) override;
    void SetReadTimeout(int64_t aMilliseconds) override;

    void SetUserAgent(const std::string& aUserAgent) override;
    void SetHeader(const std::string& aName, const std::string& aValue) override;

    void SetBasicAuth(bool aOn) override { fBasicAuth = aOn; }
    void SetDigestAuth(bool aOn) override { fDigestAuth = aOn; }
    void SetLogin(const std::string& aLogin) override { fLogin = aLogin; }
    void SetPassword(const std::string& aPassword) override { fPassword = aPassword; }
    void SetBearer(const std::string& aToken) override { fBearer = aToken; }
    void KeepCookies() override { fKeepCookies = true; }

    bool Get(const std::string& aURL) override;
    bool Post(const std::string& aURL, const std::string& aBody) override;

    int32_t StatusCode() const override { return fStatusCode; }
    const std::string& StatusText() const override { return fStatusText; }
    const std::string& StatusLine() const override { return fStatusLine; }
    // An answer body over this fails the exchange with CURLE_FILESIZE_EXCEEDED.
    static constexpr curl_off_t kMaxAnswerBytes = 32 * 1024 * 1024;
    const std::string& Body() const override { return fBody; }
    const std::string& ContentType() const override { return fContentType; }
    bool Completed() const override { return fResult == CURLE_OK; }
    bool RequestSent() const override { return fRequestSent; }
    int32_t ErrorCode() const override { return static_cast<int32_t>(fResult); }
    std::string ErrorText() const override;

    bool Connected() const override;
    void Disconnect() override;

private:
    bool Perform(const std::string& aURL, const std::string* aBody);
    void ApplyOptions(const std::string& aURL, const std::string* aBody, curl_slist*& aHeaders);
    void Touch();

    static size_t OnHeader(char* aData, size_t aSize, size_t aCount, void* aSelf);
    static size_t OnBody(char* aData, size_t aSize, size_t aCount, void* aSelf);
    static int OnPrereq(void* aSelf, char*, char*, int, int);
    static int OnProgress(void* aSelf, curl_off_t, curl_off_t, curl_off_t, curl_off_t aUploaded);

    CURL* fCurl;
    // Both timeouts are in milliseconds; the setters replace zero or negative values with 1000.
    int64_t fConnectTimeout = 5000;
    int64_t fReadTimeout = 10000;
    std::string fUserAgent;
    // Kept in insertion order, one entry per name compared without case.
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
    // Result of the last transfer after Perform remaps its callback aborts; CURLE_OK means
    // Completed.
    CURLcode fResult = CURLE_OK;

    // A request goes out once: libcurl would send it again on a fresh
    // connection when a reused one dies before any answer, and a printer may
    // have run it already.
    bool fPosting = false;
    // Reported by RequestSent, which ZN_HttpClient::AnswerLost combines with Completed.
    bool fRequestSent = false;
    // Set by the first header line of an answer; tells OnPrereq that a repeated request is an
    // authentication step.
    bool fAnswerStarted = false;
    bool fResendRefused = false;
    bool fAnswerTooLong = false;

    // Answer deadline: armed once the request goes out, moved on by the
    // request's bytes only, so that a dripping answer cannot hold it off.
    bool fWatching = false;
    bool fReadTimedOut = false;
    // Last upload count seen by OnProgress; a change counts as activity.
    curl_off_t fUploaded = 0;
    std::chrono::steady_clock::time_point fLastActivity;
};


}  // namespace

// Creates a session behind the transport interface.
std::unique_ptr<tZN_HttpTransport> NewHttpSession() { return std::make_unique<tZN_HttpSession>(); }

tZN_HttpSession::tZN_HttpSession() : fCurl(NewHandle()) {}

tZN_HttpSession::~tZN_HttpSession() { curl_easy_cleanup(fCurl); }

void tZN_HttpSession::SetConnectTimeout(int64_t aMilliseconds) {
    // e.g. 0 or -5 becomes 1000 ms.
    fConnectTimeout = aMilliseconds > 0 ? aMilliseconds : 1000;
}

void tZN_HttpSession::SetReadTimeout(int64_t aMilliseconds) {
    fReadTimeout = aMilliseconds > 0 ? aMilliseconds : 1000;
}

void tZN_HttpSession::SetUserAgent(const std::string& aUserAgent) { fUserAgent = aUserAgent; }

void tZN_HttpSession::SetHeader(const std::string& aName, const std::string& aValue) {
    // Line breaks would smuggle further header lines into the request.
    const auto oneLine = [](std::string aText) {
        std::erase_if(aText, [](char c) { return c == '\r' || c == '\n'; });
        return aText;
    };
    const std::string name = oneLine(aName);
    if (name.empty()) {
        return;
    }
    // A name already present in any letter case keeps its place and takes the new value.
    const auto found = std::ranges::find_if(fHeaders, [&](const auto& h) { return EqualsNoCase(h.first, name); });
    if (found != fHeaders.end()) {
        found->second = oneLine(aValue);
    } else {
        fHeaders.emplace_back(name, oneLine(aValue));
    }
}

bool tZN_HttpSession::Get(const std::string& aURL) { return Perform(aURL, nullptr); }

bool tZN_HttpSession::Post(const std::string& aURL, const std::string& aBody) { return Perform(aURL, &aBody); }

// Text of the remapped result, e.g. the timeout text after a missed answer deadline.
std::string tZN_HttpSession::ErrorText() const { return curl_easy_strerror(fResult); }

bool tZN_HttpSession::Connected() const {
    curl_socket_t socket = CURL_SOCKET_BAD;
    // Only a connection libcurl still holds open counts; after a GET, which forbids reuse, this is
    // false.
    return curl_easy_getinfo(fCurl, CURLINFO_ACTIVESOCKET, &socket) == CURLE_OK && socket != CURL_SOCKET_BAD;
}

void tZN_HttpSession::Disconnect() {
    // The new handle is made first so a failed creation leaves the old one in place; dropping the
    // old handle closes its connections and forgets its cookies.
    CURL* fresh = NewHandle();
    curl_easy_cleanup(fCurl);
    fCurl = fresh;
}

// Every option is set before each request, so nothing of an earlier request
// carries over (curl_easy_reset would, but it leaks the cookie file list).
void tZN_HttpSession::ApplyOptions(const std::string& aURL, const std::string* aBody, curl_slist*& aHeaders) {
    curl_easy_setopt(fCurl, CURLOPT_URL, aURL.c_str());
    // A URL without a scheme, e.g. host:8080, goes out as HTTP, and only HTTP and HTTPS are
    // allowed.
    curl_easy_setopt(fCurl, CURLOPT_DEFAULT_PROTOCOL, "http");
    curl_easy_setopt(fCurl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for its timeouts.
    curl_easy_setopt(fCurl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(fCurl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(fConnectTimeout));
    // Redirects come back as the answer; the client counts 301 to 308 as a successful Post.
    curl_easy_setopt(fCurl, CURLOPT_FOLLOWLOCATION, 0L);
    // Printers serve HTTPS with self-signed certificates.
    curl_easy_setopt(fCurl, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(fCurl, CURLOPT_SSL_VERIFYHOST, 0L);
    // An empty user agent sends none.
    curl_easy_setopt(fCurl, CURLOPT_USERAGENT, fUserAgent.empty() ? nullptr : fUserAgent.c_str());

    // Embedded servers may not know 100-continue; never wait for it.
    aHeaders = curl_slist_append(aHeaders, "Expect:");
    for (const auto& [name, value] : fHeaders) {
        // A GET has no body, so the stored Content-Type is left out.
        if (aBody == nullptr && EqualsNoCase(name, "Content-Type")) {
            continue;
        }
        // "Name:" with nothing after it tells libcurl to send no such header.
        aHeaders = curl_slist_append(aHeaders, (name + ": " + value).c_str());
    }
    curl_easy_setopt(fCurl, CURLOPT_HTTPHEADER, aHeaders);

    // Bits are combined from every enabled scheme; with none, libcurl is told Basic but gets no
    // user name or password, so no credentials go out.
    unsigned long auth = 0;
    if (fBasicAuth) {
        auth |= CURLAUTH_BASIC;
    }
    if (fDigestAuth) {
        auth |= CURLAUTH_DIGEST;
    }
    if (!fBearer.empty()) {
        auth |= CURLAUTH_BEARER;
    }
    curl_easy_setopt(fCurl, CURLOPT_XOAUTH2_BEARER, fBearer.empty() ? nullptr : fBearer.c_str());
    curl_easy_setopt(fCurl, CURLOPT_HTTPAUTH, auth != 0 ? auth : CURLAUTH_BASIC);
    curl_easy_setopt(fCurl, CURLOPT_USERNAME, auth != 0 ? fLogin.c_str() : nullptr);
    curl_easy_setopt(fCurl, CURLOPT_PASSWORD, auth != 0 ? fPassword.c_str() : nullptr);
    if (fKeepCookies) {
        // An empty file name starts the cookie engine without reading cookies from disk.
        curl_easy_setopt(fCurl, CURLOPT_COOKIEFILE, "");
    }

    // A GET goes out on a connection of its own, closed after the answer:
    // libcurl would resend it unnoticed when a kept-alive connection dies
    // before any answer, and the failure must reach the reader.
    const long ownConnection = aBody == nullptr ? 1L : 0L;
    curl_easy_setopt(fCurl, CURLOPT_FRESH_CONNECT, ownConnection);
    curl_easy_setopt(fCurl, CURLOPT_FORBID_REUSE, ownConnection);
    if (aBody != nullptr) {
        curl_easy_setopt(fCurl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(aBody->size()));
        // libcurl reads the body from aBody's memory during the transfer, so the caller's string
        // must stay alive until Perform returns, which it does as the call is synchronous.
        curl_easy_setopt(fCurl, CURLOPT_POSTFIELDS, aBody->data());
    } else {
        // Needed because the same handle may have posted last time.
        curl_easy_setopt(fCurl, CURLOPT_HTTPGET, 1L);
    }

    curl_easy_setopt(fCurl, CURLOPT_HEADERFUNCTION, &tZN_HttpSession::OnHeader);
    curl_easy_setopt(fCurl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(fCurl, CURLOPT_WRITEFUNCTION, &tZN_HttpSession::OnBody);
    curl_easy_setopt(fCurl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(fCurl, CURLOPT_PREREQFUNCTION, &tZN_HttpSession::OnPrereq);
    curl_easy_setopt(fCurl, CURLOPT_PREREQDATA, this);
    curl_easy_setopt(fCurl, CURLOPT_XFERINFOFUNCTION, &tZN_HttpSession::OnProgress);
    curl_easy_setopt(fCurl, CURLOPT_XFERINFODATA, this);
    // Without this libcurl would not call OnProgress, and the answer deadline would never fire.
    curl_easy_setopt(fCurl, CURLOPT_NOPROGRESS, 0L);
    // Refuses an announced length up front; OnBody stops an unannounced one.
    curl_easy_setopt(fCurl, CURLOPT_MAXFILESIZE_LARGE, kMaxAnswerBytes);
}

bool tZN_HttpSession::Perform(const std::string& aURL, const std::string* aBody) {
    // Everything of the previous request is cleared first, so the getters never mix two exchanges.
    fStatusCode = 0;
    fStatusText.clear();
    fStatusLine.clear();
    fRawBody.clear();
    fBody.clear();
    fContentType.clear();
    fWatching = false;
    fReadTimedOut = false;
    fUploaded = 0;
    // Only a POST is guarded against resending; a GET uses its own connection instead.
    fPosting = aBody != nullptr;
    fRequestSent = false;
    fAnswerStarted = false;
    fResendRefused = false;
    fAnswerTooLong = false;

    curl_slist* headers = nullptr;
    ApplyOptions(aURL, aBody, headers);
    // Blocks until the transfer ends, a callback aborts it or a libcurl timeout fires.
    fResult = curl_easy_perform(fCurl);
    // The handle must not keep pointers into this call's data.
    curl_easy_setopt(fCurl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(fCurl, CURLOPT_POSTFIELDS, nullptr);
    curl_slist_free_all(headers);
    // Callback aborts are turned into the failures they stand for: a missed deadline becomes a
    // timeout, a refused resend becomes an empty reply, and an oversized body becomes a size
    // error.
    if (fResult == CURLE_ABORTED_BY_CALLBACK && fReadTimedOut) {
        fResult = CURLE_OPERATION_TIMEDOUT;
    }
    if (fResult == CURLE_ABORTED_BY_CALLBACK && fResendRefused) {
        fResult = CURLE_GOT_NOTHING;
    }
    if (fResult == CURLE_WRITE_ERROR && fAnswerTooLong) {
        fResult = CURLE_FILESIZE_EXCEEDED;
    }
    if (fResult == CURLE_FILESIZE_EXCEEDED) {
        // An oversized answer keeps no partial body, and its memory is released.
        fRawBody.clear();
        fRawBody.shrink_to_fit();
    }

    long code = 0;
    // Whatever status was parsed survives a later failure, e.g. a 200 whose body timed out returns
    // true here with Completed false.
    curl_easy_getinfo(fCurl, CURLINFO_RESPONSE_CODE, &code);
    fStatusCode = static_cast<int32_t>(code);
    fBody = AsText(std::move(fRawBody));
    // Leaves the moved-from buffer in a known empty state for the next request.
    fRawBody.clear();
    return fStatusCode > 0;
}

void tZN_HttpSession::Touch() { fLastActivity = std::chrono::steady_clock::now(); }

size_t tZN_HttpSession::OnHeader(char* aData, size_t aSize, size_t aCount, void* aSelf) {
    auto* self = static_cast<tZN_HttpSession*>(aSelf);
    // Called once per header line, line ending included; returning anything but the line's size
    // makes libcurl abort the transfer.
    const std::string_view line(aData, aSize * aCount);
    self->fAnswerStarted = true;
    try {
        if (line.starts_with("HTTP/")) {
            // A new response begins (after a 401 challenge or a 100 Continue).
            self->fStatusLine = AsText(std::string(Trim(line)));
            self->fStatusText = AsText(std::string(ReasonPhrase(line)));
            // The content type belongs to the final response, so the type of a 401 challenge is
            // forgotten.
            self->fContentType.clear();
        } else if (const size_t colon = line.find(':');
                   colon != std::string_view::npos && EqualsNoCase(line.substr(0, colon), "content-type")) {
            self->fContentType = AsText(std::string(Trim(line.substr(colon + 1))));
        }
    } catch (...) {
        // A failed allocation aborts the transfer rather than escaping into libcurl's C code.
        return 0;
    }
    return line.size();
}

size_t tZN_HttpSession::OnBody(char* aData, size_t aSize, size_t aCount, void* aSelf) {
    auto* self = static_cast<tZN_HttpSession*>(aSelf);
    // Checked before appending, e.g. a buffer 1 byte short of the limit refuses a 2-byte chunk;
    // the 0 return makes libcurl report a write error, which Perform turns back into a size error.
    if (self->fRawBody.size() + aSize * aCount > static_cast<size_t>(kMaxAnswerBytes)) {
        self->fAnswerTooLong = true;
        return 0;
    }
    try {
        self->fRawBody.append(aData, aSize * aCount);
    } catch (...) {
        return 0;
    }
    return aSize * aCount;
}

int tZN_HttpSession::OnPrereq(void* aSelf, char*, char*, int, int) {
    // libcurl calls this just before each request is sent, including again after an authentication
    // challenge or on a retry over a new connection.
    auto* self = static_cast<tZN_HttpSession*>(aSelf);
    // A request again after an answer (an authentication challenge) is a new
    // step; again after nothing came back, it is the same request resent.
    if (self->fPosting && self->fRequestSent && !self->fAnswerStarted) {
        self->fResendRefused = true;
        return CURL_PREREQFUNC_ABORT;
    }
    // The request is now out, and the answer deadline starts from here.
    self->fRequestSent = true;
    self->fAnswerStarted = false;
    self->fWatching = true;
    self->Touch();
    return CURL_PREREQFUNC_OK;
}

int tZN_HttpSession::OnProgress(void* aSelf, curl_off_t, curl_off_t, curl_off_t, curl_off_t aUploaded) {
    auto* self = static_cast<tZN_HttpSession*>(aSelf);
    // Until a request is sent, only the connect timeout applies.
    if (!self->fWatching) {
        return 0;
    }
    // Only upload bytes move the deadline, so a large body still being sent is not timed out.
    if (aUploaded != self->fUploaded) {
        self->fUploaded = aUploaded;
        self->Touch();
        return 0;
    }
    const auto idle = std::chrono::steady_clock::now() - self->fLastActivity;
    // e.g. with 10000 ms, a whole answer taking more than 10 s after the last sent byte is
    // aborted, however steadily it arrives; the nonzero return yields CURLE_ABORTED_BY_CALLBACK,
    // which Perform remaps to a timeout.
    if (idle > std::chrono::milliseconds(self->fReadTimeout)) {
        self->fReadTimedOut = true;
        return 1;
    }
    return 0;
}

}  // namespace zn
