#pragma once

// cpp-httplib server on an ephemeral loopback port, with the digest
// authentication check the library does not offer.

#include <httplib.h>
#include <openssl/evp.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <thread>

namespace zn::test {

class HttpServer {
public:
    explicit HttpServer(const std::function<void(httplib::Server&)>& aRoutes) {
        // Stopping waits for kept-alive connections to time out.
        fServer.set_keep_alive_timeout(1);
        // Routes go in before binding, so every handler is in place by the time the first request
        // can arrive.
        aRoutes(fServer);
        fPort = fServer.bind_to_any_port("127.0.0.1");
        fThread = std::thread([this] { fServer.listen_after_bind(); });
        // Waiting here means that requests to Url can be sent as soon as the constructor returns.
        while (!fServer.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~HttpServer() {
        // stop has to come before join, because listen_after_bind returns only once the server is
        // stopped.
        fServer.stop();
        fThread.join();
    }
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    int Port() const { return fPort; }
    std::string Url(std::string_view aPath) const {
        return "http://127.0.0.1:" + std::to_string(fPort) + std::string(aPath);
    }

private:
    httplib::Server fServer;
    int fPort = 0;
    std::thread fThread;
};

// Lowercase hex of the MD5 digest, high nibble first: byte 0xa5 becomes "a5", so the result is 32
// characters.
inline std::string Md5Hex(std::string_view aText) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(aText.data(), aText.size(), digest, &length, EVP_md5(), nullptr);
    static const char* kHex = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0x0f];
    }
    return hex;
}

// Parameters of an "Authorization: Digest a=b, c="d"" header.
inline std::map<std::string, std::string> DigestParameters(std::string_view aHeader) {
    std::map<std::string, std::string> parameters;
    size_t at = aHeader.find(' ');
    // Parsing starts at the first space, which skips the scheme word; a header with no space gives
    // an empty map. For Digest a=b, c="d" it gives a → b (unquoted, up to the next comma) and c →
    // d (quoted, up to the closing quote, which end then steps past). An unquoted last value runs
    // to the end of the header, end becomes npos and the loop stops.
    while (at != std::string_view::npos && at < aHeader.size()) {
        while (at < aHeader.size() && (aHeader[at] == ' ' || aHeader[at] == ',')) {
            ++at;
        }
        const size_t equals = aHeader.find('=', at);
        if (equals == std::string_view::npos) {
            break;
        }
        const std::string name(aHeader.substr(at, equals - at));
        size_t end;
        std::string value;
        if (equals + 1 < aHeader.size() && aHeader[equals + 1] == '"') {
            end = aHeader.find('"', equals + 2);
            value = aHeader.substr(equals + 2, end - equals - 2);
            end = end == std::string_view::npos ? end : end + 1;
        } else {
            end = aHeader.find(',', equals + 1);
            value = aHeader.substr(equals + 1, end == std::string_view::npos ? end : end - equals - 1);
        }
        parameters[name] = value;
        at = end;
    }
    return parameters;
}

// Answers 401 with a digest challenge unless the request carries a valid
// digest answer for aUser and aPassword; then runs aHandler.
inline httplib::Server::Handler DigestProtected(std::string aUser, std::string aPassword, httplib::Server::Handler aHandler) {
    return [=](const httplib::Request& aRequest, httplib::Response& aResponse) {
        static const std::string kRealm = "printer";
        static const std::string kNonce = "5f0c7b1e2d";
        const std::string header = aRequest.get_header_value("Authorization");
        if (header.starts_with("Digest ")) {
            auto p = DigestParameters(header);
            // With qop, the expected response also covers the client's nc and cnonce. Missing
            // parameters read as empty strings through operator[].
            const std::string ha1 = Md5Hex(aUser + ":" + kRealm + ":" + aPassword);
            const std::string ha2 = Md5Hex(aRequest.method + ":" + p["uri"]);
            const std::string expected =
                p.count("qop") ? Md5Hex(ha1 + ":" + kNonce + ":" + p["nc"] + ":" + p["cnonce"] + ":" + p["qop"] + ":" + ha2)
                               : Md5Hex(ha1 + ":" + kNonce + ":" + ha2);
            if (p["username"] == aUser && p["realm"] == kRealm && p["nonce"] == kNonce && p["response"] == expected) {
                aHandler(aRequest, aResponse);
                return;
            }
        }
        // Reached for a missing header, a scheme other than Digest, or a wrong answer.
        aResponse.status = 401;
        aResponse.set_header("WWW-Authenticate",
                             "Digest realm=\"" + kRealm + "\", nonce=\"" + kNonce + "\", qop=\"auth\", algorithm=MD5");
        aResponse.set_content("denied", "text/plain");
    };
}

}  // namespace zn::test
