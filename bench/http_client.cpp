// Round trip of one printer exchange over loopback: a kept-alive connection
// against a new connection per request, and the cost of a large answer.
#include <benchmark/benchmark.h>

#include <string>

#include "../tests/support/loopback_server.h"
#include "io/http_client.h"

namespace {

using zn::test::LoopbackConnection;
using zn::test::LoopbackServer;

// Answers every request of a connection until the client closes it.
LoopbackServer::Session KeepAliveAnswer(size_t aBodySize) {
    const std::string body(aBodySize, 'x');
    const std::string response = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\n\r\n" + body;
    return [response](LoopbackConnection& aPeer) {
        while (!aPeer.ReadHttpRequest().empty()) {
            aPeer.Send(response);
        }
    };
}

void BM_PostKeptAlive(benchmark::State& aState) {
    LoopbackServer server(KeepAliveAnswer(static_cast<size_t>(aState.range(0))));
    const std::string message(2000, 'm');
    zn::ZN_HttpClient client;
    client.SetContentType("text/xml; charset=UTF-8");
    for (auto _ : aState) {
        if (!client.Post(server.Url("/cgi-bin/fpmate.cgi"), message)) {
            aState.SkipWithError("post failed");
            break;
        }
    }
    aState.SetBytesProcessed(aState.iterations() * aState.range(0));
}
BENCHMARK(BM_PostKeptAlive)->Arg(500)->Arg(4 << 20)->UseRealTime();

void BM_PostNewConnection(benchmark::State& aState) {
    LoopbackServer server(KeepAliveAnswer(500));
    const std::string message(2000, 'm');
    for (auto _ : aState) {
        zn::ZN_HttpClient client;
        if (!client.Post(server.Url("/cgi-bin/fpmate.cgi"), message)) {
            aState.SkipWithError("post failed");
            break;
        }
    }
}
BENCHMARK(BM_PostNewConnection)->UseRealTime();

}  // namespace
