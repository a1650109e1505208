/*
 * Maps request tokens to connection types, parities and authentication kinds, and keeps the
 * timeouts positive.
 */
#include "io/connection.h"

#include "types/error.h"
#include "types/ascii_case.h"

namespace zn {

namespace {

struct ConnectionToken {
    const char* token;
    znConnectionType type;
};

// One table serves both ConnectionTypeToken and ConvertConnectionType; each type appears once.
constexpr ConnectionToken kConnectionTokens[] = {
    {"serial", znConnectionType::Serial}, {"http", znConnectionType::HTTP}, {"tcp", znConnectionType::TCP},
    {"opos", znConnectionType::OPOS},     {"dll", znConnectionType::DLL},   {"com", znConnectionType::Com},
    {"spool", znConnectionType::Spool},
};

}  // namespace

std::string ConnectionTypeToken(znConnectionType aType) {
    for (const auto& entry : kConnectionTokens) {
        if (entry.type == aType) {
            return entry.token;
        }
    }
    // A value outside the table, e.g. ordinal 9, gives its number "9".
    return std::to_string(static_cast<int>(aType));
}

znConnectionType kConnection::ConvertConnectionType(const std::string& aString) {
    // Comparing the lowercased text lets "TCP" and "Tcp" match, while the error message quotes the
    // text as given.
    const std::string lower = AsciiLowerCase(aString);
    for (const auto& entry : kConnectionTokens) {
        if (lower == entry.token) {
            return entry.type;
        }
    }
    throw Error("Connection Type " + aString + " is not valid");
}

znParity kConnection::ConvertParity(const std::string& aString) {
    const std::string lower = AsciiLowerCase(aString);
    if (lower == "none") {
        return znParity::None;
    }
    if (lower == "odd") {
        return znParity::Odd;
    }
    if (lower == "even") {
        return znParity::Even;
    }
    throw Error("Connection Parity " + aString + " is not valid");
}

znHTTPAuthType kConnection::ConvertAuthType(const std::string& aString) {
    const std::string lower = AsciiLowerCase(aString);
    if (lower == "basic") {
        return at_Basic;
    }
    if (lower == "digest") {
        return at_Digest;
    }
    // Unlike the other converters, unknown or empty text gives at_None rather than raising.
    return at_None;
}

void kConnection::SetConnectTimeOut(int32_t aValue) {
    // Zero or a negative value keeps the previous timeout, 1000 by default.
    if (aValue > 0) {
        fConnectTimeout = aValue;
    }
}

void kConnection::SetReadTimeOut(int32_t aValue) {
    if (aValue > 0) {
        fReadTimeout = aValue;
    }
}

}  // namespace zn
