#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace fpmate {

std::string Md5Hex(std::string_view aText);

// HTTP digest authentication (RFC 7616, MD5, qop "auth"). Nonces are signed
// with a secret of the running emulator, so none needs to be remembered.
class DigestAuthenticator {
public:
    DigestAuthenticator();

    // An empty user name turns authentication off.
    void SetCredentials(const std::string& aUser, const std::string& aPassword);
    bool Enabled() const;

    enum class Verdict { Accepted, Rejected, Stale };
    // Checks the Authorization header of a request for aUri (its request target).
    Verdict Check(const std::string& aMethod, const std::string& aUri, const std::string& aHeader) const;
    // The WWW-Authenticate header of a 401 answer.
    std::string Challenge(bool aStale) const;

    static constexpr const char* kRealm = "fpmate";

private:
    std::string NewNonce() const;
    bool NonceIsOurs(const std::string& aNonce, bool& aFresh) const;

    mutable std::mutex fMutex;
    std::string fUser;
    std::string fPassword;
    std::string fSecret;
    std::string fOpaque;
};

}  // namespace fpmate
