/*
 * Finds the host's folder and name on Linux by reading the /proc/self/exe link; a non-empty
 * ZNRP_HOME takes the folder's place.
 */
#include "platform/host_paths.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace zn {

namespace {

std::filesystem::path ExecutablePath() {
    std::error_code error;
    // On failure the error overload yields an empty path, so the folder and the name both come out
    // empty.
    return std::filesystem::read_symlink("/proc/self/exe", error);
}

}  // namespace

std::string HostExecutableFolder() {
    const char* home = std::getenv("ZNRP_HOME");
    std::string folder = home != nullptr && *home != '\0' ? std::string(home) : ExecutablePath().parent_path().string();
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

std::string HostExecutableName() { return ExecutablePath().stem().string(); }

}  // namespace zn
