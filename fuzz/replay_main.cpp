// Runs a fuzz target once over every file of the folders (or files) named on
// the command line, for the builds without libFuzzer. A crash or an escaped
// exception ends the program abnormally, which fails the test.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize);

namespace {

std::vector<std::filesystem::path> InputFiles(int aCount, char** aArguments) {
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < aCount; ++i) {
        const std::filesystem::path path(aArguments[i]);
        if (std::filesystem::is_directory(path)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
                if (entry.is_regular_file()) files.push_back(entry.path());
            }
        } else if (std::filesystem::exists(path)) {
            files.push_back(path);
        }
    }
    return files;
}

}  // namespace

int main(int aCount, char** aArguments) {
    const std::vector<std::filesystem::path> files = InputFiles(aCount, aArguments);
    for (const auto& file : files) {
        std::ifstream stream(file, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
        std::fprintf(stderr, "%s\n", file.c_str());
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    std::printf("replayed %zu inputs\n", files.size());
    return files.empty() ? 1 : 0;
}
