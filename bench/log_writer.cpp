/*
 * Measures the log writer from two sides: the time the caller spends on each Write, and the time
 * for 10,000 lines to reach the file, which is only certain once the writer is destroyed. Each
 * writer logs into a new temporary folder that is deleted afterwards.
 */
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/log_writer.h"

namespace {

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "znbench_XXXXXX").string();
        // mkdtemp replaces XXXXXX in the buffer in place and creates the folder; pattern.data() is
        // writable because std::string's data() is non-const since C++17.
        fPath = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code error;
        // The error_code overload keeps a failed removal from throwing inside the destructor.
        std::filesystem::remove_all(fPath, error);
    }
    const std::string& Path() const { return fPath; }

private:
    std::string fPath;
};

const std::string kMessage = "Write [312]:<?xml version=\"1.0\" encoding=\"utf-8\"?><printerFiscalReceipt>...";

// Cost on the caller's thread: format and queue one line.
void BM_Write(benchmark::State& aState) {
    TempFolder folder;
    zn::tZN_LogWriter writer("bench", folder.Path(), 0, true);
    for (auto _ : aState) {
        writer.Write(zn::let_info, kMessage);
    }
    aState.SetItemsProcessed(aState.iterations());
}
BENCHMARK(BM_Write)->Iterations(20000)->Repetitions(9)->ReportAggregatesOnly(true);

// 10,000 lines queued and drained to disk (writer destroyed).
void BM_Drain10000(benchmark::State& aState) {
    for (auto _ : aState) {
        TempFolder folder;
        std::string log;
        {
            zn::tZN_LogWriter writer("bench", folder.Path(), 0, true);
            // The file name is taken while the writer still exists, for the size check after it is
            // gone.
            log = writer.FileName();
            for (int i = 0; i < 10000; ++i) {
                writer.Write(zn::let_info, kMessage);
            }
        }
        aState.PauseTiming();
        // Each line holds at least the whole message, so a file shorter than 10,000 messages means
        // lines were lost; the check runs with the timer paused.
        if (std::filesystem::file_size(log) < 10000 * kMessage.size()) {
            aState.SkipWithError("lines missing");
        }
        aState.ResumeTiming();
    }
}
BENCHMARK(BM_Drain10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
