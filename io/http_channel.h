#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "io/http_auth_type.h"
#include "io/http_client.h"
#include "io/io_handler.h"

namespace zn {

// Channel to a printer's web service: each Write is one POST whose answer
// is kept in Response and ResponseCode. Everything that talks to the printer
// goes through the channel's one HTTP client, which logs into the channel.
class kIOHandler_HTTP : public kIOHandler {
public:
    kIOHandler_HTTP(const kConnection* aConnection, const std::string& aDirectory, const std::string& aFileName);
    ~kIOHandler_HTTP() override;

    std::string ClassName() const override { return "kIOHandler_HTTP"; }
    bool Connected() const override;
    // Logs only: the connection is made by the first Write.
    bool Connect() override;
    bool Disconnect() override;
    void ClearBuffers() override;
    bool Write(const std::string& aMessage) override;
    std::string ReadUpTo(const std::vector<uint8_t>& aChars) override;
    std::string ReadChars(int32_t aCharsNum) override;
    std::string ReadAll() override;
    std::string DecodeError(int32_t aErrorCode) override;
    bool InputBufferContainsData() override;
    // Request header aName: aValue for all later requests.
    void SetParameter(const std::string& aName, const std::string& aValue) override;

    const std::string& URL() const { return fURL; }
    void SetURL(const std::string& aValue) { fURL = aValue; }
    znHTTPAuthType AuthType() const { return fAuthType; }
    void SetAuthType(znHTTPAuthType aValue);
    const std::string& User() const { return fUser; }
    void SetUser(const std::string& aValue);
    const std::string& Password() const { return fPassword; }
    void SetPassword(const std::string& aValue);
    const std::string& ContentType() const { return fContentType; }
    void SetContentType(const std::string& aValue);
    const std::string& Response() const { return fResponse; }
    int32_t ResponseCode() const { return fResponseCode; }

    // With the channel's timeouts of the moment, in whole seconds.
    ZN_HttpClient& HttpClient();

private:
    tZN_HttpTransport& Session() const;

    std::unique_ptr<ZN_HttpClient> fHttpClient;
    std::string fContentType;
    std::string fURL;
    znHTTPAuthType fAuthType = at_None;
    std::string fUser;
    std::string fPassword;
    std::string fResponse;
    int32_t fResponseCode = 0;
};

}  // namespace zn
