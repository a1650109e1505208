// Round trips to the printer emulator over loopback HTTP, with one reused
// connection as a driver holds it.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "tools/fpmate-sim/simulator.h"

namespace {

// Every posted body is wrapped in this same SOAP envelope.
const std::string kEnvelopeStart =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><Envelope xmlns=\"s\" "
    "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><Body>";
const std::string kEnvelopeEnd = "</Body></Envelope>";

// The smallest exchange measured: a single printer command in the envelope, with no receipt.
const std::string kStatus = "<printerCommand><directIO command=\"2050\" data=\"2400\" comment=\"x\"/></printerCommand>";

// A fiscal receipt of aItems sale lines at 1.250 each; the cash payment is written as aItems * 2
// followed by .00, so 50 items give 100.00.
std::string Sale(int aItems) {
    std::string body = "<printerFiscalReceipt><beginFiscalReceipt operator=\"01\"/>";
    for (int i = 0; i < aItems; ++i) {
        body += "<printRecItem operator=\"01\" description=\"ARTICOLO " + std::to_string(i) +
                "\" quantity=\"1.000\" unitPrice=\"1.250\" vatID=\"1\" department=\"1\" justification=\"1\"/>";
    }
    body += "<printRecTotal operator=\"01\" description=\"CONTANTI\" payment=\"" + std::to_string(aItems * 2) +
            ".00\" paymentType=\"0\" index=\"00\"/><endFiscalReceipt operator=\"01\"/></printerFiscalReceipt>";
    return body;
}

// Accepts and drops the whole answer; returning less than aSize * aCount would make libcurl abort
// the transfer.
size_t Discard(char*, size_t aSize, size_t aCount, void*) {
    return aSize * aCount;
}

class Client {
public:
    // One easy handle for the client's whole lifetime, so libcurl can keep the connection open
    // from one Post to the next; NOSIGNAL stops libcurl from using signals for its timeouts while
    // other threads run in the process.
    explicit Client(const std::string& aUrl) : fCurl(curl_easy_init()) {
        curl_easy_setopt(fCurl, CURLOPT_URL, (aUrl + "/cgi-bin/fpmate.cgi?devid=local_printer").c_str());
        curl_easy_setopt(fCurl, CURLOPT_WRITEFUNCTION, Discard);
        curl_easy_setopt(fCurl, CURLOPT_NOSIGNAL, 1L);
    }
    ~Client() { curl_easy_cleanup(fCurl); }

    bool Post(const std::string& aBody) {
        const std::string text = kEnvelopeStart + aBody + kEnvelopeEnd;
        // libcurl does not copy POSTFIELDS, so text must stay alive until curl_easy_perform
        // returns, which it does as a local of this call; the explicit size spares a strlen.
        curl_easy_setopt(fCurl, CURLOPT_POSTFIELDS, text.c_str());
        curl_easy_setopt(fCurl, CURLOPT_POSTFIELDSIZE, static_cast<long>(text.size()));
        long status = 0;
        const bool ok = curl_easy_perform(fCurl) == CURLE_OK;
        // Read even after a failed transfer, in which case status stays 0; only a transfer without
        // error and a 200 answer count as success.
        curl_easy_getinfo(fCurl, CURLINFO_RESPONSE_CODE, &status);
        return ok && status == 200;
    }

private:
    CURL* fCurl;
};

void RunExchange(benchmark::State& aState, const std::string& aBody, bool aPersistent) {
    // Named by the process id; the folder is created only when the simulator is given it as its
    // state folder.
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("fpmate-sim-bench-" + std::to_string(::getpid()))).string();
    fpmate::SimulatorOptions options;
    if (aPersistent) options.stateDir = folder;
    {
        fpmate::Simulator simulator(options);
        simulator.Start();
        Client client(simulator.Url());
        for (auto _ : aState) {
            // A failed exchange marks the benchmark with an error instead of throwing.
            if (!client.Post(aBody)) aState.SkipWithError("exchange failed");
        }
    }
    // Runs after the inner block has destroyed the simulator, so nothing writes into the folder
    // while it is removed; when there is no state folder it removes nothing.
    std::filesystem::remove_all(folder);
}

void BM_StatusDirectIo(benchmark::State& aState) {
    RunExchange(aState, kStatus, false);
}
BENCHMARK(BM_StatusDirectIo);

void BM_SaleReceipt(benchmark::State& aState) {
    RunExchange(aState, Sale(static_cast<int>(aState.range(0))), false);
}
// 2 and 50 lines show how the round trip grows with the size of the receipt.
BENCHMARK(BM_SaleReceipt)->Arg(2)->Arg(50);

// Every receipt rewrites the saved state, which grows with the journal.
void BM_SaleReceiptWithStateDir(benchmark::State& aState) {
    RunExchange(aState, Sale(2), true);
}
// A fixed count, because the saved state grows with each receipt and the cost per receipt would
// otherwise depend on how many iterations the framework chose.
BENCHMARK(BM_SaleReceiptWithStateDir)->Iterations(2000);

}  // namespace
