/*
 * Checks HTTP digest authorization with OpenSSL MD5. A nonce is its issue time in steady-clock
 * seconds plus the MD5 of that time and a random secret. Check can therefore confirm that the
 * nonce came from this authenticator and read its age. Check parses the Authorization header and
 * compares user, realm, URI and algorithm. It then recomputes the expected response, and only last
 * validates the nonce. A mutex guards the credentials between SetCredentials, Enabled, Check and
 * Challenge.
 */
#include "tools/fpmate-sim/digest_auth.h"

#include <openssl/evp.h>

#include <chrono>
#include <map>
#include <random>

namespace fpmate {

namespace {

// A nonce exactly 600 seconds old is still fresh; an older, correctly signed one makes Check
// answer Stale.
constexpr long long kNonceLifetimeSeconds = 600;

long long SecondsNow() {
    // A monotonic clock keeps nonce ages unaffected by changes to the wall clock; its values only
    // mean something within this process.
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string Lower(std::string aText) {
    for (char& c : aText) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return aText;
}

// The parameters of a "Digest k=v, k="v", ..." header; keys lower-cased.
bool ParseDigestHeader(const std::string& aHeader, std::map<std::string, std::string>& aParameters) {
    // The scheme name is matched case-insensitively; a header not starting with "digest " returns
    // false, and Check rejects the request.
    const std::string scheme = "digest ";
    if (Lower(aHeader.substr(0, scheme.size())) != scheme) return false;
    size_t i = scheme.size();
    const size_t n = aHeader.size();
    while (i < n) {
        while (i < n && (aHeader[i] == ' ' || aHeader[i] == ',' || aHeader[i] == '\t')) ++i;
        const size_t keyStart = i;
        while (i < n && aHeader[i] != '=' && aHeader[i] != ',') ++i;
        // A token with no '=' ends parsing; the parameters read so far are kept and the header
        // still counts as parsed.
        if (i >= n || aHeader[i] != '=') break;
        std::string key = Lower(aHeader.substr(keyStart, i - keyStart));
        while (!key.empty() && key.back() == ' ') key.pop_back();
        ++i;
        std::string value;
        if (i < n && aHeader[i] == '"') {
            ++i;
            while (i < n && aHeader[i] != '"') {
                // Inside quotes a backslash takes the next character literally, so an escaped
                // quote stays part of the value.
                if (aHeader[i] == '\\' && i + 1 < n) ++i;
                value += aHeader[i++];
            }
            // A quoted value with no closing quote makes the whole header invalid.
            if (i >= n) return false;
            ++i;
        } else {
            while (i < n && aHeader[i] != ',') value += aHeader[i++];
            while (!value.empty() && value.back() == ' ') value.pop_back();
        }
        // A repeated key keeps its last value.
        aParameters[key] = value;
    }
    return true;
}

std::string RandomHex(size_t aBytes) {
    std::random_device device;
    static const char* kHex = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < aBytes; ++i) {
        // One byte per random_device call, written as two lowercase hex digits, so 16 bytes give
        // 32 characters.
        const unsigned value = device() & 0xFF;
        out += kHex[value >> 4];
        out += kHex[value & 0xF];
    }
    return out;
}

}  // namespace

std::string Md5Hex(std::string_view aText) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(aText.data(), aText.size(), digest, &length, EVP_md5(), nullptr);
    static const char* kHex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 0xF];
    }
    return out;
}

// Secret and opaque are fixed for the object's life, so nonces issued by another instance fail the
// signature check.
DigestAuthenticator::DigestAuthenticator() : fSecret(RandomHex(16)), fOpaque(RandomHex(8)) {}

void DigestAuthenticator::SetCredentials(const std::string& aUser, const std::string& aPassword) {
    std::lock_guard<std::mutex> lock(fMutex);
    fUser = aUser;
    fPassword = aPassword;
}

bool DigestAuthenticator::Enabled() const {
    std::lock_guard<std::mutex> lock(fMutex);
    return !fUser.empty();
}

std::string DigestAuthenticator::NewNonce() const {
    std::string stamp = std::to_string(SecondsNow());
    return stamp + "-" + Md5Hex(stamp + ":" + fSecret);
}

bool DigestAuthenticator::NonceIsOurs(const std::string& aNonce, bool& aFresh) const {
    const size_t dash = aNonce.find('-');
    if (dash == std::string::npos) return false;
    const std::string stamp = aNonce.substr(0, dash);
    // The signature is checked before the stamp is parsed, so only digits this authenticator
    // signed are converted to a time.
    if (Md5Hex(stamp + ":" + fSecret) != aNonce.substr(dash + 1)) return false;
    long long issued = 0;
    for (char c : stamp) {
        if (c < '0' || c > '9') return false;
        issued = issued * 10 + (c - '0');
    }
    aFresh = SecondsNow() - issued <= kNonceLifetimeSeconds;
    return true;
}

DigestAuthenticator::Verdict DigestAuthenticator::Check(const std::string& aMethod, const std::string& aUri,
                                                        const std::string& aHeader) const {
    std::lock_guard<std::mutex> lock(fMutex);
    std::map<std::string, std::string> p;
    if (!ParseDigestHeader(aHeader, p)) return Verdict::Rejected;
    const std::string algorithm = Lower(p["algorithm"]);
    // Absent parameters read as empty strings through operator[]; an absent algorithm is taken as
    // MD5.
    if (p["username"] != fUser || p["realm"] != kRealm || p["uri"] != aUri ||
        (!algorithm.empty() && algorithm != "md5")) {
        return Verdict::Rejected;
    }
    const std::string qop = p["qop"];
    // Without qop the shorter response form is expected; with qop only "auth" is accepted, and nc
    // and cnonce must both be present.
    if (!qop.empty() && (qop != "auth" || p["nc"].empty() || p["cnonce"].empty())) return Verdict::Rejected;
    const std::string ha1 = Md5Hex(fUser + ":" + kRealm + ":" + fPassword);
    const std::string ha2 = Md5Hex(aMethod + ":" + aUri);
    const std::string expected =
        qop.empty() ? Md5Hex(ha1 + ":" + p["nonce"] + ":" + ha2)
                    : Md5Hex(ha1 + ":" + p["nonce"] + ":" + p["nc"] + ":" + p["cnonce"] + ":" + qop + ":" + ha2);
    // The client's response is lower-cased because Md5Hex produces lowercase hex.
    if (expected != Lower(p["response"])) return Verdict::Rejected;
    bool fresh = false;
    // The nonce is checked after the response, so a correct response with an old but signed nonce
    // yields Stale, and the caller can issue a challenge with stale=true.
    if (!NonceIsOurs(p["nonce"], fresh)) return Verdict::Rejected;
    return fresh ? Verdict::Accepted : Verdict::Stale;
}

std::string DigestAuthenticator::Challenge(bool aStale) const {
    std::lock_guard<std::mutex> lock(fMutex);
    return std::string("Digest realm=\"") + kRealm + "\", qop=\"auth\", algorithm=MD5, nonce=\"" + NewNonce() +
           "\", opaque=\"" + fOpaque + "\"" + (aStale ? ", stale=true" : "");
}

}  // namespace fpmate
