// PRINTFR as a host calls it (the shared library through dlopen) against the
// in-process printer emulator on loopback, beside a bare libcurl POST of the
// very SOAP body PRINTFR posts for the same receipt; PRINTFR of 1,000 lines
// with the growth of the process's peak resident memory, and of 10,000 lines.
// The medians of the repetitions are the figures to compare.
//
// BM_PrintReceipt50LinesCounted is run under callgrind with collection off at
// start (scripts/bench): it switches collection on for the calling thread
// around each export call only, so the emulator's threads, the host's own
// work and the warm-up call stay out of the instruction count.

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <dlfcn.h>
#include <sys/resource.h>
#include <valgrind/callgrind.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "types/unicode.h"
#include "tests/fpmate/printer_proxy.h"
#include "tools/fpmate-sim/simulator.h"
#include "znrp/znrp.h"

namespace {

using ExportFunction = int16_t(ZN_STDCALL*)(BSTR, BSTR*, BSTR*);
using AllocFunction = BSTR(ZN_STDCALL*)(const OLECHAR*, uint32_t);
using FreeFunction = void(ZN_STDCALL*)(BSTR);
using LengthFunction = uint32_t(ZN_STDCALL*)(BSTR);

template <typename F>
F Symbol(void* aLibrary, const char* aName) {
    void* address = dlsym(aLibrary, aName);
    if (address == nullptr) throw std::runtime_error(std::string("missing ") + aName);
    return reinterpret_cast<F>(address);
}

std::string Receipt(int aLines) {
    std::string lines;
    for (int i = 0; i < aLines; ++i) {
        lines += "<ProductSale><Code>" + std::to_string(1000 + i) + "</Code><Description>ARTICOLO " +
                 std::to_string(i) +
                 "</Description><Quantity>1</Quantity><Department>1</Department><TaxCode>2200</TaxCode>"
                 "<Price>1.25</Price><Amount>1.25</Amount></ProductSale>";
    }
    const std::string total = std::to_string(aLines * 125 / 100) + "." + std::to_string(aLines * 125 % 100 / 10) +
                              std::to_string(aLines * 125 % 10);
    return "<Receipt><Type>sale</Type><Lines>" + lines + "</Lines><Taxes/><Payments><Payment><Type>cash</Type>"
           "<Description>CONTANTI</Description><Amount>" + total + "</Amount></Payment></Payments>"
           "<TrailerMessages><Text><Value>GRAZIE</Value><Alignment>center</Alignment></Text></TrailerMessages>"
           "</Receipt>";
}

// One emulator, the library, and two devices: one straight on the emulator
// (measured), one behind a recording proxy (to learn the posted body).
class Bench {
public:
    Bench() {
        fHome = std::filesystem::temp_directory_path() / ("zn_bench_printfr_" + std::to_string(getpid()));
        std::filesystem::create_directories(fHome);
        setenv("ZNRP_HOME", fHome.c_str(), 1);
        fSimulator.Start();
        fProxy = std::make_unique<zn::fpmate_test::PrinterProxy>(fSimulator.Port());
        fLibrary = dlopen(ZN_TEST_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (fLibrary == nullptr) throw std::runtime_error(dlerror());
        fPrintReceipt = Symbol<ExportFunction>(fLibrary, "PRINTFR");
        fAlloc = Symbol<AllocFunction>(fLibrary, "SysAllocStringLen");
        fFree = Symbol<FreeFunction>(fLibrary, "SysFreeString");
        fLength = Symbol<LengthFunction>(fLibrary, "SysStringLen");
        fHandle = Open(fSimulator.Url(), "bench");
        fRecordedHandle = Open(fProxy->Url(), "recorded");
    }
    ~Bench() {
        for (int handle : {fHandle, fRecordedHandle}) Call("CLOSE", Request(handle, "", ""));
        fProxy.reset();
        fSimulator.Stop();
        std::error_code ignored;
        std::filesystem::remove_all(fHome, ignored);
    }

    std::string Request(int aHandle, const std::string& aUrl, const std::string& aBody) const {
        return "<Request><Driver>ZNRP_EPSFPXML_20</Driver><Handle>" + std::to_string(aHandle) +
               "</Handle><LogId>bench</LogId><Connection><Type>http</Type><URL>" + aUrl +
               "</URL><ConnectTimeout>3000</ConnectTimeout><ReadTimeout>7000</ReadTimeout></Connection>" + aBody +
               "</Request>";
    }
    // The measured device's PRINTFR request, in the host's string type.
    BSTR NewReceiptRequest(int aLines) const {
        const std::u16string text = zn::Utf8ToUtf16(Request(fHandle, fSimulator.Url(), Receipt(aLines)));
        return fAlloc(text.data(), static_cast<uint32_t>(text.size()));
    }
    int16_t PrintReceipt(BSTR aRequest) const {
        BSTR output = nullptr;
        BSTR error = nullptr;
        const int16_t result = fPrintReceipt(aRequest, &output, &error);
        fFree(output);
        fFree(error);
        return result;
    }
    // PRINTFR with callgrind's collection switched on for the export call.
    int16_t CountedPrintReceipt(BSTR aRequest) const {
        BSTR output = nullptr;
        BSTR error = nullptr;
        CALLGRIND_TOGGLE_COLLECT;
        const int16_t result = fPrintReceipt(aRequest, &output, &error);
        CALLGRIND_TOGGLE_COLLECT;
        fFree(output);
        fFree(error);
        return result;
    }
    void Free(BSTR aText) const { fFree(aText); }
    // The fiscal document PRINTFR posts for a receipt of aLines lines.
    std::string PostedBody(int aLines) {
        fProxy->Clear();
        Call("PRINTFR", Request(fRecordedHandle, fProxy->Url(), Receipt(aLines)));
        const auto bodies = fProxy->Posted("<printerFiscalReceipt>");
        if (bodies.size() != 1) throw std::runtime_error("no receipt was posted");
        return bodies[0];
    }
    std::string FpmateUrl() const {
        return fSimulator.Url() + "/cgi-bin/fpmate.cgi?devid=local_printer&timeout=93000";
    }

private:
    std::string Call(const char* aExport, const std::string& aRequest) const {
        const std::u16string text = zn::Utf8ToUtf16(aRequest);
        BSTR request = fAlloc(text.data(), static_cast<uint32_t>(text.size()));
        BSTR output = nullptr;
        BSTR error = nullptr;
        const int16_t result = Symbol<ExportFunction>(fLibrary, aExport)(request, &output, &error);
        std::string answer =
            output != nullptr ? zn::Utf16ToUtf8(std::u16string_view(output, fLength(output))) : std::string();
        fFree(request);
        fFree(output);
        fFree(error);
        if (result != 0) throw std::runtime_error(std::string(aExport) + " failed: " + answer);
        return answer;
    }
    int Open(const std::string& aUrl, const std::string&) {
        const std::string answer = Call("OPEN", Request(0, aUrl, ""));
        const size_t start = answer.find("<Handle>") + 8;
        return std::stoi(answer.substr(start, answer.find("</Handle>") - start));
    }

    std::filesystem::path fHome;
    fpmate::Simulator fSimulator;
    std::unique_ptr<zn::fpmate_test::PrinterProxy> fProxy;
    void* fLibrary = nullptr;
    ExportFunction fPrintReceipt = nullptr;
    AllocFunction fAlloc = nullptr;
    FreeFunction fFree = nullptr;
    LengthFunction fLength = nullptr;
    int fHandle = 0;
    int fRecordedHandle = 0;
};

Bench& TheBench() {
    static Bench bench;
    return bench;
}

long PeakRssKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_PrintReceipt1000Lines(benchmark::State& aState) {
    Bench& bench = TheBench();
    BSTR request = bench.NewReceiptRequest(1000);
    // The first call is the one that can raise the peak: later ones reuse
    // the memory it took. The emulator's own handling of the document runs
    // in this process too and is part of the figure.
    static long firstCallGrowth = -1;
    if (firstCallGrowth < 0) {
        const long before = PeakRssKilobytes();
        if (bench.PrintReceipt(request) != 0) aState.SkipWithError("PRINTFR failed");
        firstCallGrowth = PeakRssKilobytes() - before;
    }
    for (auto _ : aState) {
        if (bench.PrintReceipt(request) != 0) aState.SkipWithError("PRINTFR failed");
    }
    aState.counters["first_call_peak_rss_growth_kB"] = static_cast<double>(firstCallGrowth);
    bench.Free(request);
}

void BM_PrintReceipt10000Lines(benchmark::State& aState) {
    Bench& bench = TheBench();
    BSTR request = bench.NewReceiptRequest(10000);
    for (auto _ : aState) {
        if (bench.PrintReceipt(request) != 0) aState.SkipWithError("PRINTFR failed");
    }
    bench.Free(request);
}

void BM_PrintReceipt50Lines(benchmark::State& aState) {
    Bench& bench = TheBench();
    BSTR request = bench.NewReceiptRequest(50);
    for (auto _ : aState) {
        if (bench.PrintReceipt(request) != 0) aState.SkipWithError("PRINTFR failed");
    }
    bench.Free(request);
}

void CountPrintReceipt(benchmark::State& aState, int aLines) {
    Bench& bench = TheBench();
    BSTR request = bench.NewReceiptRequest(aLines);
    if (bench.PrintReceipt(request) != 0) aState.SkipWithError("PRINTFR failed");
    for (auto _ : aState) {
        if (bench.CountedPrintReceipt(request) != 0) aState.SkipWithError("PRINTFR failed");
    }
    aState.counters["counted_calls"] = static_cast<double>(aState.iterations());
    bench.Free(request);
}

void BM_PrintReceipt50LinesCounted(benchmark::State& aState) { CountPrintReceipt(aState, 50); }

// Beside the 50-line count, it splits the cost into a fixed part and one per line.
void BM_PrintReceipt1LineCounted(benchmark::State& aState) { CountPrintReceipt(aState, 1); }

size_t Collect(char* aData, size_t aSize, size_t aCount, void* aAnswer) {
    static_cast<std::string*>(aAnswer)->append(aData, aSize * aCount);
    return aSize * aCount;
}

// The same fiscal document posted with a kept libcurl handle, nothing else.
void BM_BarePost50Lines(benchmark::State& aState) {
    Bench& bench = TheBench();
    const std::string body = bench.PostedBody(50);
    const std::string url = bench.FpmateUrl();
    CURL* curl = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: text/xml; charset=UTF-8");
    std::string answer;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    for (auto _ : aState) {
        answer.clear();
        if (curl_easy_perform(curl) != CURLE_OK || answer.find("success=\"true\"") == std::string::npos) {
            aState.SkipWithError("POST failed");
        }
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    aState.counters["body_bytes"] = static_cast<double>(body.size());
}

}  // namespace

BENCHMARK(BM_PrintReceipt1000Lines)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PrintReceipt10000Lines)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_PrintReceipt50Lines)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_BarePost50Lines)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_PrintReceipt50LinesCounted)->Unit(benchmark::kMicrosecond)->Iterations(20);
BENCHMARK(BM_PrintReceipt1LineCounted)->Unit(benchmark::kMicrosecond)->Iterations(20);
