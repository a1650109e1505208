/*
 * Runs a simulated fiscal printer over HTTP, with the fpmate SOAP endpoint, a browsable RT data
 * file tree, views of the paper roll and an endpoint that queues faults or changes printer
 * conditions. Each fpmate or RT data request first passes digest authorization and then takes at
 * most one queued fault. That fault may delay the answer, replace it, or cut it off either before
 * or after the printer handles the request. Printer state is read and changed only inside
 * fPrinter.Locked callbacks. Start binds the server and runs it on its own thread, and Stop wakes
 * any pending delay, shuts down open connections and joins that thread.
 */
#include "tools/fpmate-sim/http_server.h"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "types/error.h"
#include "tools/fpmate-sim/refusal.h"

namespace fpmate {

namespace {

constexpr const char* kXmlType = "text/xml; charset=utf-8";
constexpr const char* kTextType = "text/plain; charset=utf-8";
constexpr const char* kHtmlType = "text/html; charset=utf-8";
// Prefix that ServeRtDataPage strips from the path; the GET route's pattern matches this path
// alone or followed by more.
constexpr const char* kRtDataRoot = "/www/dati-rt";

// An answer cut off in the middle of its envelope.
constexpr const char* kMalformedAnswer =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><soapenv:Envelope "
    "xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\"><soapenv:Body><response success=\"true\" "
    "code=\"\" status=\"0\"><addInfo><elementList>printerStatus</elem";

// Returns the port in host order for IPv4 and IPv6 addresses and -1 for any other family, so such
// sockets never match a TCP port.
int PortOf(const sockaddr_storage& aAddress) {
    if (aAddress.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(aAddress).sin_port);
    if (aAddress.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(aAddress).sin6_port);
    return -1;
}

// The sockets of the process connected through aLocalPort, with their peer's
// port, found among the process's descriptors.
std::vector<std::pair<int, int>> ConnectedSockets(int aLocalPort) {
    // Each pair is (descriptor, peer port).
    std::vector<std::pair<int, int>> sockets;
    std::error_code error;
    // The error_code overload leaves the list empty when the descriptor folder cannot be read,
    // instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const std::string name = entry.path().filename().string();
        // Entries that are not all digits are skipped, so stoi cannot throw on them.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const int fd = std::stoi(name);
        struct stat info {};
        if (fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) continue;
        sockaddr_storage local{};
        sockaddr_storage peer{};
        socklen_t localLength = sizeof(local);
        socklen_t peerLength = sizeof(peer);
        // getpeername fails on the listening socket, so only accepted connections on that port are
        // kept.
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
            getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) {
            continue;
        }
        if (PortOf(local) == aLocalPort) sockets.emplace_back(fd, PortOf(peer));
    }
    return sockets;
}

// The socket of the connection between the two ports; -1 when it is gone.
int ConnectionSocket(int aLocalPort, int aRemotePort) {
    // The first descriptor whose peer port matches wins.
    for (const auto& [fd, peerPort] : ConnectedSockets(aLocalPort)) {
        if (peerPort == aRemotePort) return fd;
    }
    return -1;
}

// Falls back to the server's bound port when the request carries no local port.
int LocalPort(const httplib::Request& aRequest, int aServerPort) {
    return aRequest.local_port > 0 ? aRequest.local_port : aServerPort;
}

// Closes the connection a request came on without answering: its socket is
// shut down, so the server's write fails and it drops the connection.
bool DropConnection(const httplib::Request& aRequest, int aServerPort) {
    // shutdown rather than close leaves the descriptor to the server, which still owns it and
    // closes it itself.
    const int fd = ConnectionSocket(LocalPort(aRequest, aServerPort), aRequest.remote_port);
    if (fd < 0) return false;
    shutdown(fd, SHUT_RDWR);
    return true;
}

std::string IndexPage() {
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>fpmate-sim</title></head><body>\n"
           "<h1>fpmate-sim</h1>\n<p>A virtual RT fiscal printer speaking the fpmate protocol.</p>\n<ul>\n"
           "<li><a href=\"/paper\">Paper roll</a> (<a href=\"/paper.txt\">text</a>)</li>\n"
           "<li><a href=\"/www/dati-rt/\">RT data files</a></li>\n"
           "<li>fpmate service: POST /cgi-bin/fpmate.cgi?devid=local_printer</li>\n"
           "<li>Faults: POST /sim/fault with kind=delay|http|error|malformed|close|401|answer|reset|stall|paper|cover|"
           "drawer|decline|clear</li>\n</ul>\n</body></html>\n";
}

}  // namespace

HttpServer::HttpServer(Printer& aPrinter, FaultQueue& aFaults, DigestAuthenticator& aAuthenticator,
                       std::function<void(const std::string&)> aLog)
    : fPrinter(aPrinter), fFaults(aFaults), fAuthenticator(aAuthenticator), fLog(std::move(aLog)) {}

HttpServer::~HttpServer() {
    Stop();
}

// Log does nothing when no callback was given.
void HttpServer::Log(const std::string& aMessage) const {
    if (fLog) fLog(aMessage);
}

void HttpServer::Start(const std::string& aHost, int aPort) {
    // A second Start while running is a no-op.
    if (fServer) return;
    auto server = std::make_unique<httplib::Server>();
    // Eight worker threads; a delayed or stalled request holds one of them for the whole wait.
    server->new_task_queue = [] { return new httplib::ThreadPool(8); };
    server->set_payload_max_length(kMaxBody);
    // Answers go out as headers then body: without this every exchange waits for a delayed ACK.
    server->set_tcp_nodelay(true);
    // Both timeouts are in seconds.
    server->set_keep_alive_timeout(2);
    server->set_read_timeout(10);
    // Any exception thrown by a handler becomes a 500 with its message; exceptions not derived
    // from std::exception keep "unknown error".
    server->set_exception_handler([this](const httplib::Request& aRequest, httplib::Response& aResponse,
                                         std::exception_ptr aError) {
        std::string message = "unknown error";
        try {
            std::rethrow_exception(aError);
        } catch (const std::exception& error) {
            message = error.what();
        } catch (...) {
        }
        Log(aRequest.method + " " + aRequest.path + ": internal error: " + message);
        aResponse.status = 500;
        aResponse.set_content("Internal error: " + message + "\n", kTextType);
    });

    server->Post("/cgi-bin/fpmate.cgi", [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
        ServeFpmate(aRequest, aResponse);
    });
    server->Get(R"(/www/dati-rt(/.*)?)", [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
        ServeRtData(aRequest, aResponse);
    });
    server->Get("/paper", [this](const httplib::Request&, httplib::Response& aResponse) {
        // The roll is rendered under the printer lock, so it never shows a half-printed document.
        aResponse.set_content(fPrinter.Locked([](PrinterCore& aCore) { return aCore.paper.Html(); }), kHtmlType);
    });
    server->Get("/paper.txt", [this](const httplib::Request&, httplib::Response& aResponse) {
        aResponse.set_content(fPrinter.Locked([](PrinterCore& aCore) { return aCore.paper.Text(); }), kTextType);
    });
    server->Post("/sim/fault", [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
        ServeFaultControl(aRequest, aResponse);
    });
    server->Get("/", [](const httplib::Request&, httplib::Response& aResponse) {
        aResponse.set_content(IndexPage(), kHtmlType);
    });

    // Port 0 lets the system pick a free port, which bind_to_any_port returns; otherwise the asked
    // port on success, or -1 when binding fails.
    const int port = aPort == 0 ? server->bind_to_any_port(aHost) : (server->bind_to_port(aHost, aPort) ? aPort : -1);
    if (port <= 0) {
        throw zn::Error("Cannot listen on " + aHost + ":" + std::to_string(aPort));
    }
    // fPort is set before serving starts because fault handling uses it to find connections.
    fPort = port;
    fServer = std::move(server);
    httplib::Server* running = fServer.get();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    // finished lets the wait below end even when listen_after_bind returns without the server ever
    // running, so Start cannot spin forever.
    fThread = std::thread([running, finished] {
        running->listen_after_bind();
        *finished = true;
    });
    while (!running->is_running() && !*finished) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void HttpServer::Stop() {
    if (!fServer) return;
    {
        // fStopping is set under the mutex that Delay waits on, so no waiter misses it between its
        // check and its wait.
        std::lock_guard<std::mutex> lock(fDelayMutex);
        fStopping = true;
    }
    fDelayEnd.notify_all();
    fServer->stop();
    // A printer switched off drops its connections; kept alive, they would
    // hold the server's threads until their timeout.
    for (const auto& connection : ConnectedSockets(fPort)) shutdown(connection.first, SHUT_RDWR);
    // Join happens after the connections are shut down, so worker threads holding kept-alive
    // connections do not delay it.
    if (fThread.joinable()) fThread.join();
    fServer.reset();
    // fStopping is cleared so delays work again after a later Start.
    std::lock_guard<std::mutex> lock(fDelayMutex);
    fStopping = false;
}

// Waits up to aMilliseconds but returns at once while stopping; the predicate also absorbs
// spurious wakeups.
void HttpServer::Delay(int aMilliseconds) {
    std::unique_lock<std::mutex> lock(fDelayMutex);
    fDelayEnd.wait_for(lock, std::chrono::milliseconds(aMilliseconds), [this] { return fStopping; });
}

// A disabled authenticator admits everything. A missing header is rejected without calling Check,
// and Challenge gets true only for a stale verdict.
bool HttpServer::Authorized(const httplib::Request& aRequest, httplib::Response& aResponse) {
    if (!fAuthenticator.Enabled()) return true;
    const std::string header = aRequest.get_header_value("Authorization");
    const auto verdict = header.empty() ? DigestAuthenticator::Verdict::Rejected
                                        : fAuthenticator.Check(aRequest.method, aRequest.target, header);
    if (verdict == DigestAuthenticator::Verdict::Accepted) return true;
    aResponse.status = 401;
    aResponse.set_header("WWW-Authenticate",
                         fAuthenticator.Challenge(verdict == DigestAuthenticator::Verdict::Stale));
    aResponse.set_content("401 Unauthorized\n", kTextType);
    return false;
}

// Returns true when the fault has settled the answer. It is called with aProcessed false before
// the printer runs and true after. Reset and Stall act only after, cutting the real answer.
// Unauthorized, PrinterError and Answer always act on the first call. The others act on the call
// matching afterProcessing; for example, HttpStatus with afterProcessing true lets the printer run
// the request, then replaces its answer.
bool HttpServer::AnswerFault(const httplib::Request& aRequest, httplib::Response& aResponse, const Fault& aFault,
                             bool aProcessed) {
    if (aFault.kind == FaultKind::Reset || aFault.kind == FaultKind::Stall) {
        if (!aProcessed) return false;
        BreakOff(aRequest, aResponse, aResponse.body, aFault);
        return true;
    }
    if (aFault.kind == FaultKind::Delay) return false;
    const bool wholeAnswer = aFault.kind == FaultKind::Unauthorized || aFault.kind == FaultKind::PrinterError ||
                             aFault.kind == FaultKind::Answer;
    // The others lose the answer before or after the printer ran the request.
    if (!wholeAnswer && aFault.afterProcessing != aProcessed) return false;
    // Clearing the body means the printer's answer, if any, is discarded.
    aResponse.body.clear();
    switch (aFault.kind) {
        case FaultKind::Unauthorized:
            aResponse.status = 401;
            aResponse.set_header("WWW-Authenticate", fAuthenticator.Challenge(false));
            aResponse.set_content("401 Unauthorized\n", kTextType);
            Log("fault: 401");
            break;
        case FaultKind::PrinterError:
            aResponse.set_content(fPrinter.RefusalAnswer(aFault.printerStatus, aFault.code), kXmlType);
            Log("fault: printer error " + std::to_string(aFault.printerStatus));
            break;
        case FaultKind::Answer:
            aResponse.set_content(aFault.body, kXmlType);
            Log("fault: answer replaced");
            break;
        case FaultKind::HttpStatus:
            aResponse.status = aFault.httpStatus;
            aResponse.set_content("HTTP " + std::to_string(aFault.httpStatus) + "\n", kTextType);
            Log("fault injected into the answer");
            break;
        case FaultKind::MalformedXml:
            aResponse.set_content(kMalformedAnswer, kXmlType);
            Log("fault injected into the answer");
            break;
        // The status is set anyway, but with the socket shut down the write fails and nothing
        // reaches the client.
        case FaultKind::CloseConnection:
            if (!DropConnection(aRequest, fPort)) Log("fault: the connection to close was not found");
            aResponse.status = 500;
            Log("fault injected into the answer");
            break;
        default:
            break;
    }
    return true;
}

// The fault is taken before the devid and body are checked, so it is used up even by a request
// that is then refused.
void HttpServer::ServeFpmate(const httplib::Request& aRequest, httplib::Response& aResponse) {
    if (!Authorized(aRequest, aResponse)) return;
    const std::optional<Fault> fault = fFaults.Next(aRequest.body);
    // A stall uses delayMs in the middle of the body instead, so it is not delayed here.
    if (fault && fault->delayMs > 0 && fault->kind != FaultKind::Stall) Delay(fault->delayMs);
    if (fault && AnswerFault(aRequest, aResponse, *fault, false)) return;

    const std::string devid = aRequest.get_param_value("devid");
    // An absent devid is accepted like local_printer.
    if (!devid.empty() && devid != "local_printer") {
        aResponse.set_content(fPrinter.RefusalAnswer(kStatusOffline, "DEVICE_NOT_FOUND"), kXmlType);
        Log("unknown devid " + devid);
        return;
    }
    SoapRequest request;
    std::string error;
    // An empty body is refused without being parsed.
    if (aRequest.body.empty()) {
        error = "empty body";
    } else {
        ParseSoapRequest(aRequest.body, request, error);
    }
    if (!error.empty()) {
        aResponse.status = 400;
        aResponse.set_content("Bad Request: " + error + "\n", kTextType);
        Log("bad request: " + error);
        return;
    }
    aResponse.set_content(fPrinter.Handle(request), kXmlType);
    // The return value is not needed here; the answer is already in aResponse.
    if (fault) AnswerFault(aRequest, aResponse, *fault, true);
}

// Announces the full length of the answer but sends only its first bytes, then stalls or resets.
// For example, bytes 100 on a 40-byte answer sends 39 bytes, and an empty answer sends none.
void HttpServer::BreakOff(const httplib::Request& aRequest, httplib::Response& aResponse, const std::string& aAnswer,
                          const Fault& aFault) {
    // Something of the body is always missing, however many bytes were asked for.
    const size_t sent = std::min(static_cast<size_t>(aFault.bytes), aAnswer.empty() ? 0 : aAnswer.size() - 1);
    const int localPort = LocalPort(aRequest, fPort);
    const int remotePort = aRequest.remote_port;
    const std::string contentType = aResponse.get_header_value("Content-Type");
    std::string answer = aAnswer;
    const size_t length = answer.size();
    aResponse.body.clear();
    // The old Content-Type header is removed so that only the one passed to the content provider
    // remains.
    aResponse.headers.erase("Content-Type");
    aResponse.set_content_provider(
        length, contentType,
        [this, answer = std::move(answer), sent, fault = aFault, localPort, remotePort](size_t aOffset, size_t,
                                                                               httplib::DataSink& aSink) {
            // Bytes are written only below the cut-off, once; a later offset writes nothing.
            if (aOffset < sent && !aSink.write(answer.data() + aOffset, sent - aOffset)) return false;
            // A stall keeps the connection open silently for delayMs, or less if the server stops.
            if (fault.kind == FaultKind::Stall) {
                Delay(fault.delayMs);
                Log("fault: answer stalled after " + std::to_string(sent) + " bytes");
            } else {
                // Without lingering, closing the socket resets the connection.
                const int fd = ConnectionSocket(localPort, remotePort);
                // Linger on with zero timeout makes the coming close send a reset instead of a
                // normal close.
                const linger reset{1, 0};
                if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset)) != 0) {
                    Log("fault: the connection to reset was not found");
                }
                Log("fault: connection reset after " + std::to_string(sent) + " bytes");
            }
            // Refusing to go on makes the server drop the connection.
            return false;
        });
}

// Same fault flow as ServeFpmate, but the fault is chosen by the request path and no printer
// request is run.
void HttpServer::ServeRtData(const httplib::Request& aRequest, httplib::Response& aResponse) {
    if (!Authorized(aRequest, aResponse)) return;
    const std::optional<Fault> fault = fFaults.NextAimed(aRequest.path);
    if (fault && fault->delayMs > 0 && fault->kind != FaultKind::Stall) Delay(fault->delayMs);
    if (fault && AnswerFault(aRequest, aResponse, *fault, false)) return;
    ServeRtDataPage(aRequest, aResponse);
    if (fault) AnswerFault(aRequest, aResponse, *fault, true);
}

// "/www/dati-rt" redirects to "/www/dati-rt/", which lists the folders. "/www/dati-rt/F" redirects
// to "/www/dati-rt/F/", which lists folder F. "/www/dati-rt/F/a.xml" returns that file.
void HttpServer::ServeRtDataPage(const httplib::Request& aRequest, httplib::Response& aResponse) {
    std::string rest = aRequest.path.substr(std::strlen(kRtDataRoot));
    if (rest.empty()) {
        aResponse.set_redirect(std::string(kRtDataRoot) + "/");
        return;
    }
    // The route pattern ensures a non-empty rest begins with a slash, which is dropped here.
    rest.erase(0, 1);
    fPrinter.Locked([&](PrinterCore& aCore) {
        if (rest.empty()) {
            aResponse.set_content(aCore.rtData.RootListing(), kHtmlType);
            return;
        }
        const size_t slash = rest.find('/');
        const std::string folder = rest.substr(0, slash);
        // An unknown folder is 404 even without a trailing slash, before any redirect.
        if (!aCore.rtData.HasFolder(folder)) {
            aResponse.status = 404;
            aResponse.set_content("Not Found\n", kTextType);
            return;
        }
        if (slash == std::string::npos) {
            aResponse.set_redirect(std::string(kRtDataRoot) + "/" + folder + "/");
            return;
        }
        // Everything after the first slash, further slashes included, is passed to Read as the
        // name.
        const std::string name = rest.substr(slash + 1);
        if (name.empty()) {
            aResponse.set_content(aCore.rtData.FolderListing(folder), kHtmlType);
            return;
        }
        const std::optional<std::string> content = aCore.rtData.Read(folder, name);
        if (!content) {
            aResponse.status = 404;
            aResponse.set_content("Not Found\n", kTextType);
            return;
        }
        // Only names longer than ".xml" that end in it are served as XML.
        const bool xml = name.size() > 4 && name.substr(name.size() - 4) == ".xml";
        aResponse.set_content(*content, xml ? "application/xml" : kTextType);
    });
}

void HttpServer::ServeFaultControl(const httplib::Request& aRequest, httplib::Response& aResponse) {
    // Query parameters override body parameters of the same name.
    std::map<std::string, std::string> parameters = ParseParameters(aRequest.body);
    for (const auto& [name, value] : aRequest.params) parameters[name] = value;
    FaultCommand command;
    std::string error;
    if (!ParseFaultCommand(parameters, command, error)) {
        aResponse.status = 400;
        aResponse.set_content(error + "\n", kTextType);
        return;
    }
    switch (command.action) {
        case FaultCommand::Action::Inject:
            fFaults.Add(command.fault);
            break;
        // Clear empties the queue and restores paper, cover and declined payments, but leaves the
        // drawer as it is.
        case FaultCommand::Action::Clear:
            fFaults.Clear();
            fPrinter.Locked([](PrinterCore& aCore) {
                aCore.paperState = PaperState::Ok;
                aCore.coverOpen = false;
                aCore.declinedPayments = 0;
            });
            break;
        case FaultCommand::Action::Paper:
            fPrinter.Locked([&](PrinterCore& aCore) { aCore.paperState = command.paper; });
            break;
        case FaultCommand::Action::Cover:
            fPrinter.Locked([&](PrinterCore& aCore) { aCore.coverOpen = command.open; });
            break;
        case FaultCommand::Action::Drawer:
            // Unlike the other actions, the drawer lives in the printer state, so it is marked
            // dirty and saved while the lock is held.
            fPrinter.Locked([&](PrinterCore& aCore) {
                aCore.state.drawerOpen = command.open;
                aCore.dirty = true;
                fPrinter.SaveLocked();
            });
            break;
        case FaultCommand::Action::Decline:
            fPrinter.Locked([&](PrinterCore& aCore) {
                aCore.declinedPayments = command.count;
                aCore.declineMessage = command.message;
            });
            break;
    }
    // Only the body is logged, not any query parameters.
    Log("fault control: " + aRequest.body);
    aResponse.set_content("ok\n", kTextType);
}

}  // namespace fpmate
