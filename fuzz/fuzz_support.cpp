/*
 * Gives each fuzz process a scratch folder of its own. The first ScratchFolder call creates it
 * with a unique name and exports it through ZNRP_HOME, and an exit hook removes it.
 * TidyScratchFolder empties it on every 500th call.
 */
#include "fuzz_support.h"

#include <filesystem>
#include <system_error>

namespace zn::fuzz {

namespace {

constexpr int kCallsBetweenTidying = 500;

void RemoveScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(ScratchFolder(), ignored);
}

std::string MakeScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zn-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        // Without a folder the run cannot continue, so it aborts.
        std::abort();
    }
    setenv("ZNRP_HOME", pattern.c_str(), 1);
    return pattern;
}

}  // namespace

const std::string& ScratchFolder() {
    // Never destroyed: the removal at exit still needs the name.
    static const std::string* const folder = [] {
        const auto* made = new std::string(MakeScratchFolder());
        std::atexit(RemoveScratchFolder);
        return made;
    }();
    return *folder;
}

void TidyScratchFolder() {
    static int calls = 0;
    // The counter is shared by every caller; only calls 500, 1000 and so on empty the folder.
    if (++calls % kCallsBetweenTidying != 0) {
        return;
    }
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(ScratchFolder(), ignored)) {
        std::filesystem::remove_all(entry.path(), ignored);
    }
}

}  // namespace zn::fuzz
