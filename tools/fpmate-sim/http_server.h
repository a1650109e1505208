#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "tools/fpmate-sim/digest_auth.h"
#include "tools/fpmate-sim/fault_injection.h"
#include "tools/fpmate-sim/printer.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace fpmate {

// The printer's web server: the fpmate service, the RT data folders, the
// paper roll page and the fault control endpoint.
class HttpServer {
public:
    HttpServer(Printer& aPrinter, FaultQueue& aFaults, DigestAuthenticator& aAuthenticator,
               std::function<void(const std::string&)> aLog);
    ~HttpServer();

    // Listens on aHost:aPort (0: a free port) on its own threads; raises SimError.
    void Start(const std::string& aHost, int aPort);
    void Stop();
    int Port() const { return fPort; }

    // Largest request body accepted: a receipt of 10,000 sale lines (about
    // 1.3 MB) still fits.
    static constexpr size_t kMaxBody = 1536 * 1024;

private:
    bool Authorized(const httplib::Request& aRequest, httplib::Response& aResponse);
    void ServeFpmate(const httplib::Request& aRequest, httplib::Response& aResponse);
    void ServeRtData(const httplib::Request& aRequest, httplib::Response& aResponse);
    void ServeRtDataPage(const httplib::Request& aRequest, httplib::Response& aResponse);
    // Applies aFault before (aProcessed false) or after the request was
    // served; true when the fault took the answer over.
    bool AnswerFault(const httplib::Request& aRequest, httplib::Response& aResponse, const Fault& aFault,
                     bool aProcessed);
    void ServeFaultControl(const httplib::Request& aRequest, httplib::Response& aResponse);
    // Sends the head and the first bytes of aAnswer, then resets the
    // connection or falls silent, as aFault says.
    void BreakOff(const httplib::Request& aRequest, httplib::Response& aResponse, const std::string& aAnswer,
                  const Fault& aFault);
    void Log(const std::string& aMessage) const;
    // Waits for an injected delay; Stop cuts it short.
    void Delay(int aMilliseconds);

    Printer& fPrinter;
    FaultQueue& fFaults;
    DigestAuthenticator& fAuthenticator;
    std::function<void(const std::string&)> fLog;
    std::unique_ptr<httplib::Server> fServer;
    std::thread fThread;
    int fPort = 0;
    std::mutex fDelayMutex;
    std::condition_variable fDelayEnd;
    bool fStopping = false;
};

}  // namespace fpmate
