#pragma once

// A loopback HTTP server between the driver and the emulator: it records
// every exchange exactly as posted and can rewrite chosen answers, so tests
// see the wire and can feed the driver answers no printer would give.

#include <httplib.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zn::fpmate_test {

// One POST as the proxy saw it: what was sent (target, body and three headers) and what went back
// (status, and the body after any rewrites); when the target did not answer, status is 502 and
// answer stays empty.
struct Exchange {
    std::string target;  // path and query
    std::string body;
    std::string contentType;
    std::string userAgent;
    std::string authorization;
    int status = 0;
    std::string answer;
};

class PrinterProxy {
public:
    // Rewrites the answer body of a request whose body contains the needle.
    using Rewrite = std::function<std::string(const std::string& aAnswer)>;

    // fTargetPort is the port every request is forwarded to; the proxy's own port is chosen later
    // by bind_to_any_port.
    explicit PrinterProxy(int aTargetPort) : fTargetPort(aTargetPort) {
        fServer.set_keep_alive_timeout(1);
        fServer.set_tcp_nodelay(true);
        fServer.Post(".*", [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
            Forward(aRequest, aResponse);
        });
        fPort = fServer.bind_to_any_port("127.0.0.1");
        // listen_after_bind blocks, so it runs on fThread; the loop below holds construction until
        // the server accepts, polling every millisecond, so a request sent right afterwards is not
        // refused.
        fThread = std::thread([this] { fServer.listen_after_bind(); });
        while (!fServer.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~PrinterProxy() {
        // stop must come before join: listen_after_bind only returns once the server is stopped,
        // so joining first would never end.
        fServer.stop();
        fThread.join();
    }
    PrinterProxy(const PrinterProxy&) = delete;
    PrinterProxy& operator=(const PrinterProxy&) = delete;

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(fPort); }

    // Returns a copy taken under the lock, so callers can iterate while Forward keeps appending.
    std::vector<Exchange> Exchanges() const {
        std::lock_guard<std::mutex> lock(fMutex);
        return fExchanges;
    }
    // The posted bodies that contain aNeedle, in order.
    std::vector<std::string> Posted(const std::string& aNeedle) const {
        // Works on one snapshot from Exchanges, so a body recorded during the scan is not
        // included.
        std::vector<std::string> bodies;
        for (const Exchange& exchange : Exchanges()) {
            if (exchange.body.find(aNeedle) != std::string::npos) bodies.push_back(exchange.body);
        }
        return bodies;
    }
    void Clear() {
        // Only the recorded exchanges are dropped; rewrite rules stay in force until
        // ClearRewrites.
        std::lock_guard<std::mutex> lock(fMutex);
        fExchanges.clear();
    }
    // aTimes answers at most; -1 for all of them.
    void RewriteAnswers(const std::string& aNeedle, Rewrite aRewrite, int aTimes = -1) {
        std::lock_guard<std::mutex> lock(fMutex);
        // Rules keep the order they were added in; an answer whose request matches several rules
        // goes through each in turn, each rule getting the previous one's output.
        fRewrites.push_back({aNeedle, std::move(aRewrite), aTimes});
    }
    void ClearRewrites() {
        std::lock_guard<std::mutex> lock(fMutex);
        fRewrites.clear();
    }

private:
    void Forward(const httplib::Request& aRequest, httplib::Response& aResponse) {
        Exchange exchange;
        exchange.target = aRequest.target;
        exchange.body = aRequest.body;
        exchange.contentType = aRequest.get_header_value("Content-Type");
        exchange.userAgent = aRequest.get_header_value("User-Agent");
        exchange.authorization = aRequest.get_header_value("Authorization");

        // A new client per request; the body goes out with the recorded Content-Type, and among
        // other headers only Authorization is passed on, so the recorded User-Agent does not reach
        // the target.
        httplib::Client client("127.0.0.1", fTargetPort);
        client.set_tcp_nodelay(true);
        httplib::Headers headers;
        if (!exchange.authorization.empty()) headers.emplace("Authorization", exchange.authorization);
        auto answer = client.Post(aRequest.target.c_str(), headers, aRequest.body, exchange.contentType.c_str());
        // A target that cannot be reached gives the caller a 502 with no body; the exchange is
        // still recorded below.
        if (!answer) {
            aResponse.status = 502;
            exchange.status = 502;
        } else {
            std::string body = answer->body;
            {
                std::lock_guard<std::mutex> lock(fMutex);
                // The needle is looked up in the request body, not in the answer. A rule with
                // times -1 never reaches zero and applies to every match; one with times 2
                // rewrites the first two matching answers, then stays in the list inert at 0.
                for (RewriteRule& rule : fRewrites) {
                    if (rule.times != 0 && aRequest.body.find(rule.needle) != std::string::npos) {
                        body = rule.rewrite(body);
                        if (rule.times > 0) --rule.times;
                    }
                }
            }
            aResponse.status = answer->status;
            // The challenge header is copied through so a digest challenge from the target reaches
            // the caller.
            if (answer->has_header("WWW-Authenticate")) {
                aResponse.set_header("WWW-Authenticate", answer->get_header_value("WWW-Authenticate"));
            }
            // The content type sent back is always this one, whatever the target declared.
            aResponse.set_content(body, "text/xml; charset=utf-8");
            exchange.status = answer->status;
            exchange.answer = body;
        }
        // Appended only after the answer is settled, so the list follows the order in which
        // Forward calls finish.
        std::lock_guard<std::mutex> lock(fMutex);
        fExchanges.push_back(std::move(exchange));
    }

    int fTargetPort;
    httplib::Server fServer;
    int fPort = 0;
    std::thread fThread;
    // mutable so the const Exchanges can lock it.
    mutable std::mutex fMutex;
    std::vector<Exchange> fExchanges;
    struct RewriteRule {
        std::string needle;
        Rewrite rewrite;
        // Answers still to rewrite: negative means unlimited, zero means spent.
        int times;
    };
    std::vector<RewriteRule> fRewrites;
};

}  // namespace zn::fpmate_test
