// An export that fails before any device: GETSTATUS without handle, 1 KB
// request, called through the shared library as a host calls it (request
// allocated once, both answers freed after every call).

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <stdexcept>
#include <string>

#include "types/unicode.h"
#include "znrp/znrp.h"

namespace {

using ExportFunction = int16_t(ZN_STDCALL*)(BSTR, BSTR*, BSTR*);
using AllocFunction = BSTR(ZN_STDCALL*)(const OLECHAR*, uint32_t);
using FreeFunction = void(ZN_STDCALL*)(BSTR);

template <typename F>
F Symbol(void* aLibrary, const char* aName) {
    void* address = dlsym(aLibrary, aName);
    if (address == nullptr) throw std::runtime_error(std::string("missing ") + aName);
    return reinterpret_cast<F>(address);
}

// A typical driver section with a few parameters, padded to 1 KB with a
// document GETSTATUS does not read.
std::string KilobyteRequest() {
    std::string request =
        "<Request><Driver>ZNRP_EPSFPXML_20</Driver><Method>GetStatus</Method><Handle>0</Handle>"
        "<LogId>bench</LogId><Connection><Type>http</Type><URL>http://127.0.0.1:8080</URL>"
        "<AuthType>none</AuthType><ConnectTimeout>3000</ConnectTimeout><ReadTimeout>10000</ReadTimeout>"
        "</Connection><Parameters><HexLog>false</HexLog><Operator>1</Operator><PrintHeader>true</PrintHeader>"
        "<LineLength>48</LineLength></Parameters><Display>";
    for (int i = 0; request.size() < 1000; ++i) {
        request += "<Line><Text>Riga di prova " + std::to_string(i) + "</Text></Line>";
    }
    return request + "</Display></Request>";
}

void BM_GetStatusWithoutHandle(benchmark::State& aState) {
    void* library = dlopen(ZN_TEST_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        aState.SkipWithError(dlerror());
        return;
    }
    const auto getStatus = Symbol<ExportFunction>(library, "GETSTATUS");
    const auto alloc = Symbol<AllocFunction>(library, "SysAllocStringLen");
    const auto release = Symbol<FreeFunction>(library, "SysFreeString");
    const std::u16string text = zn::Utf8ToUtf16(KilobyteRequest());
    BSTR request = alloc(text.data(), static_cast<uint32_t>(text.size()));
    for (auto _ : aState) {
        BSTR output = nullptr;
        BSTR error = nullptr;
        benchmark::DoNotOptimize(getStatus(request, &output, &error));
        release(output);
        release(error);
    }
    aState.counters["request_chars"] = static_cast<double>(text.size());
    release(request);
    dlclose(library);
}

BENCHMARK(BM_GetStatusWithoutHandle)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

}  // namespace
