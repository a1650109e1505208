#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zn {

// One HTTP exchange at a time, with the settings it carries from one request
// to the next; connections are kept alive between requests to the same
// server. Settings take effect at the next request.
class tZN_HttpTransport {
public:
    virtual ~tZN_HttpTransport() = default;

    // Milliseconds. The read timeout bounds each answer as a whole: from the
    // moment the request has gone out, however slowly the answer drips. A
    // value <= 0 counts as one second: no exchange waits forever.
    virtual void SetConnectTimeout(int64_t aMilliseconds) = 0;
    virtual void SetReadTimeout(int64_t aMilliseconds) = 0;

    // Empty: no User-Agent header.
    virtual void SetUserAgent(const std::string& aUserAgent) = 0;
    // Replaces a header of that name (any case) or adds it; an empty value
    // sends no such header. Line breaks are dropped. A GET carries no
    // Content-Type.
    virtual void SetHeader(const std::string& aName, const std::string& aValue) = 0;

    // Basic alone sends credentials with the first request; digest answers a
    // 401 challenge within the same request.
    virtual void SetBasicAuth(bool aOn) = 0;
    virtual void SetDigestAuth(bool aOn) = 0;
    virtual void SetLogin(const std::string& aLogin) = 0;
    virtual void SetPassword(const std::string& aPassword) = 0;
    virtual void SetBearer(const std::string& aToken) = 0;
    // Cookies received are kept in memory and sent back.
    virtual void KeepCookies() = 0;

    // One exchange each; true when an HTTP response came back (its body may
    // still have been cut short: see Completed). A URL without scheme is http.
    // Posts share the kept-alive connection; a GET has one of its own.
    virtual bool Get(const std::string& aURL) = 0;
    virtual bool Post(const std::string& aURL, const std::string& aBody) = 0;

    // Outcome of the last exchange.
    virtual int32_t StatusCode() const = 0;
    virtual const std::string& StatusText() const = 0;
    // The whole status line, "HTTP/1.1 401 Unauthorized".
    virtual const std::string& StatusLine() const = 0;
    // Valid UTF-8: invalid sequences of the received bytes become U+FFFD. An
    // answer body over the transport's limit fails the exchange as soon as it
    // is known to be too long.
    virtual const std::string& Body() const = 0;
    virtual const std::string& ContentType() const = 0;
    virtual bool Completed() const = 0;
    // The request went out on a connection: the server may have acted on it.
    virtual bool RequestSent() const = 0;
    // libcurl's error code and its wording; 0 when the exchange completed.
    virtual int32_t ErrorCode() const = 0;
    virtual std::string ErrorText() const = 0;

    // A connection to the last server is open and kept for the next request.
    virtual bool Connected() const = 0;
    // Closes the kept connections.
    virtual void Disconnect() = 0;
};

using znHttpTransportFactory = std::function<std::unique_ptr<tZN_HttpTransport>()>;

// The transport every new HTTP client and channel gets: libcurl's, unless a
// program replaced the factory before creating any.
std::unique_ptr<tZN_HttpTransport> NewHttpTransport();
// An empty factory brings libcurl's back.
void SetHttpTransportFactory(znHttpTransportFactory aFactory);

}  // namespace zn
