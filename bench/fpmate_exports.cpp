// OPEN followed by CLOSE, and GETSTATUS, through the shared library against
// the emulator on loopback. Reports the median wall time per call, the HTTP
// exchanges each call makes, and the calling thread's CPU time per
// GETSTATUS: the driver's own work (the emulator serves from other threads).

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "types/unicode.h"
#include "tools/fpmate-sim/simulator.h"
#include "znrp/znrp.h"

namespace {

using ExportFunction = int16_t(ZN_STDCALL*)(BSTR, BSTR*, BSTR*);

// The library as a host loads it.
class Library {
public:
    // RTLD_NOW resolves every symbol when the library loads, so a missing dependency fails here in
    // the constructor rather than during a timed call. The three string functions come from the
    // library itself, so each BSTR is made and freed by the library's own functions.
    Library() : fHandle(dlopen(ZN_TEST_LIBRARY, RTLD_NOW | RTLD_LOCAL)) {
        if (fHandle == nullptr) throw std::runtime_error(dlerror());
        fAlloc = Symbol<BSTR(ZN_STDCALL*)(const OLECHAR*, uint32_t)>("SysAllocStringLen");
        fFree = Symbol<void(ZN_STDCALL*)(BSTR)>("SysFreeString");
        fLength = Symbol<uint32_t(ZN_STDCALL*)(BSTR)>("SysStringLen");
    }
    ~Library() { dlclose(fHandle); }

    // The output fragment; throws when the export answers -1.
    std::string Call(const char* aExport, const std::string& aRequest) const {
        const std::u16string text = zn::Utf8ToUtf16(aRequest);
        BSTR request = fAlloc(text.data(), static_cast<uint32_t>(text.size()));
        BSTR output = nullptr;
        BSTR error = nullptr;
        // The export is looked up by name on every call, so that lookup is inside the timed region
        // of each benchmark.
        const int16_t result = Symbol<ExportFunction>(aExport)(request, &output, &error);
        // The request is freed first, and both answers are converted and freed before the result
        // is checked, so the throw below leaves no string allocated.
        fFree(request);
        const std::string answer = Take(output);
        const std::string message = Take(error);
        // Any nonzero result counts as failure, with the error answer as the message.
        if (result != 0) throw std::runtime_error(std::string(aExport) + ": " + message);
        return answer;
    }

private:
    template <typename F>
    F Symbol(const char* aName) const {
        void* address = dlsym(fHandle, aName);
        if (address == nullptr) throw std::runtime_error(std::string("missing export ") + aName);
        return reinterpret_cast<F>(address);
    }
    // Converts using the length the library reports rather than a terminator, then frees the
    // string; a null answer gives empty text.
    std::string Take(BSTR aText) const {
        if (aText == nullptr) return {};
        std::string utf8 = zn::Utf16ToUtf8(std::u16string_view(aText, fLength(aText)));
        fFree(aText);
        return utf8;
    }

    void* fHandle;
    BSTR(ZN_STDCALL* fAlloc)(const OLECHAR*, uint32_t) = nullptr;
    void(ZN_STDCALL* fFree)(BSTR) = nullptr;
    uint32_t(ZN_STDCALL* fLength)(BSTR) = nullptr;
};

// A printer, the library and a log folder for one benchmark.
class Setting {
public:
    // A random suffix keeps two runs from sharing a folder. ZNRP_HOME is set and the simulator
    // started in the body, after every member is built, and the destructor stops the simulator
    // before it unsets the variable and deletes the folder.
    Setting()
        : fHome(std::filesystem::temp_directory_path() / ("zn_bench_" + std::to_string(std::random_device()()))),
          fSimulator(Options()) {
        std::filesystem::create_directories(fHome);
        setenv("ZNRP_HOME", fHome.c_str(), 1);
        fSimulator.Start();
    }
    ~Setting() {
        fSimulator.Stop();
        unsetenv("ZNRP_HOME");
        std::error_code ignored;
        std::filesystem::remove_all(fHome, ignored);
    }

    std::string Request(int aHandle) const { return Request(aHandle, fSimulator.Url()); }
    // Static so a request can be built for a second printer's URL, as the stalled-printer
    // benchmark does.
    static std::string Request(int aHandle, const std::string& aUrl) {
        return "<Request><Driver>ZNRP_EPSFPXML_20</Driver><Handle>" + std::to_string(aHandle) +
               "</Handle><LogId>bench</LogId><Connection><Type>http</Type><URL>" + aUrl +
               "</URL></Connection></Request>";
    }
    int Open() const { return Open(fSimulator.Url()); }
    int Open(const std::string& aUrl) const {
        const std::string answer = library.Call("OPEN", Request(0, aUrl));
        // 8 is the length of "<Handle>", so start points at the first digit; for an answer holding
        // <Handle>3</Handle> the substring is "3" and the result is 3.
        const size_t start = answer.find("<Handle>") + 8;
        return std::stoi(answer.substr(start, answer.find("</Handle>") - start));
    }
    // Read from the benchmark thread while the simulator's callback increments it, hence the
    // atomic.
    int Exchanges() const { return fExchanges.load(); }

    const Library library;

private:
    fpmate::SimulatorOptions Options() {
        fpmate::SimulatorOptions options;
        // One line per request the printer handled.
        options.log = [this](const std::string& aLine) {
            // Only log lines ending in ": ok" or holding ": refused" count as exchanges; any other
            // line leaves the counter unchanged.
            if (aLine.ends_with(": ok") || aLine.find(": refused") != std::string::npos) ++fExchanges;
        };
        return options;
    }

    std::filesystem::path fHome;
    std::atomic<int> fExchanges{0};
    // Declared after fExchanges, so the counter exists before the simulator built from Options()
    // can log into it, and the simulator is destroyed before the counter.
    fpmate::Simulator fSimulator;
};

// CPU time of the calling thread alone, so the emulator's threads in the same process are left
// out; seconds and nanoseconds are combined into milliseconds.
double ThreadCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Takes a copy so that sorting leaves the caller's samples in place. For 1, 9, 2, 3 the sorted
// middle index is 2 and the median is (2 + 3) / 2 = 2.5; an empty list gives 0.
double Median(std::vector<double> aValues) {
    if (aValues.empty()) return 0;
    std::sort(aValues.begin(), aValues.end());
    const size_t middle = aValues.size() / 2;
    return aValues.size() % 2 == 1 ? aValues[middle] : (aValues[middle - 1] + aValues[middle]) / 2;
}

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration aDuration) {
    return std::chrono::duration<double, std::milli>(aDuration).count();
}

void BM_OpenClose(benchmark::State& aState) {
    Setting setting;
    std::vector<double> wall;
    // Exchanges logged before the loop are subtracted, so only the loop's OPEN and CLOSE calls are
    // counted.
    const int before = setting.Exchanges();
    for (auto _ : aState) {
        const auto start = Clock::now();
        const int handle = setting.Open();
        setting.library.Call("CLOSE", setting.Request(handle));
        wall.push_back(Milliseconds(Clock::now() - start));
    }
    const double calls = static_cast<double>(wall.size());
    aState.counters["median_ms"] = Median(wall);
    // Exchanges divided by iterations: 30 iterations with 60 logged exchanges give 2 per OPEN and
    // CLOSE pair.
    aState.counters["exchanges_per_call"] = (setting.Exchanges() - before) / calls;
}

void BM_GetStatus(benchmark::State& aState) {
    Setting setting;
    // The handle is opened before the exchange count is read, so OPEN's own exchanges stay out of
    // exchanges_per_call.
    const int handle = setting.Open();
    const std::string request = setting.Request(handle);
    std::vector<double> wall;
    std::vector<double> cpu;
    const int before = setting.Exchanges();
    for (auto _ : aState) {
        // Both clocks wrap only the export call; the request text was built once before the loop.
        const double cpuStart = ThreadCpuMilliseconds();
        const auto start = Clock::now();
        benchmark::DoNotOptimize(setting.library.Call("GETSTATUS", request));
        wall.push_back(Milliseconds(Clock::now() - start));
        cpu.push_back(ThreadCpuMilliseconds() - cpuStart);
    }
    const double calls = static_cast<double>(wall.size());
    aState.counters["median_ms"] = Median(wall);
    aState.counters["exchanges_per_call"] = (setting.Exchanges() - before) / calls;
    aState.counters["driver_cpu_ms_median"] = Median(cpu);
    setting.library.Call("CLOSE", request);
}

// 100 GETSTATUS on one printer, while another printer of the same process
// stays silent for 10 s (range 1) or not (range 0). A stalled printer holds
// up only its own device, so both take the same time.
void BM_GetStatus100BesideAStalledPrinter(benchmark::State& aState) {
    const bool stall = aState.range(0) == 1;
    Setting setting;
    // A second emulator in the same process plays the stalled printer; it gets its own handle but
    // shares the loaded library and the log folder.
    fpmate::Simulator stalledPrinter;
    stalledPrinter.Start();
    const int handle = setting.Open();
    const int stalledHandle = setting.Open(stalledPrinter.Url());
    const std::string request = setting.Request(handle);
    std::vector<double> wall;
    for (auto _ : aState) {
        // Building the fault and starting the stalled call stay outside the measured time.
        aState.PauseTiming();
        std::thread stalledCall;
        if (stall) {
            fpmate::Fault silence;
            silence.kind = fpmate::FaultKind::Delay;
            silence.delayMs = 10000;
            // A 10000 ms delay keeps the second emulator from answering, so the GETSTATUS on the
            // other thread stays blocked while the loop below is measured.
            stalledPrinter.InjectFault(silence);
            stalledCall = std::thread([&] {
                try {
                    // This call ends by throwing once its read timeout passes; the catch keeps the
                    // exception from escaping the thread, which would end the process.
                    setting.library.Call("GETSTATUS", Setting::Request(stalledHandle, stalledPrinter.Url()));
                } catch (const std::exception&) {
                    // The read timeout ends it with an error, as it should.
                }
            });
            // The 200 ms pause gives the thread time to send its request, so the stall is under
            // way when timing resumes.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        aState.ResumeTiming();
        const auto start = Clock::now();
        for (int i = 0; i < 100; ++i) benchmark::DoNotOptimize(setting.library.Call("GETSTATUS", request));
        wall.push_back(Milliseconds(Clock::now() - start));
        aState.PauseTiming();
        // Joining waits, with the timer paused, until the stalled call times out; with range 0 the
        // thread was never started and is not joinable.
        if (stalledCall.joinable()) stalledCall.join();
        aState.ResumeTiming();
    }
    aState.counters["median_ms"] = Median(wall);
    setting.library.Call("CLOSE", request);
    setting.library.Call("CLOSE", Setting::Request(stalledHandle, stalledPrinter.Url()));
}

// Fixed iteration counts keep the number of samples behind each median the same from run to run;
// the stalled case runs once with Arg(0) and once with Arg(1).
BENCHMARK(BM_OpenClose)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_GetStatus)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_GetStatus100BesideAStalledPrinter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
