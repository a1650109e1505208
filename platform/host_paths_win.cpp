/*
 * Takes the executable path from GetModuleFileNameW and changes its separators to "/". The folder
 * and name then come from it through the file_paths helpers, unless ZNRP_HOME gives the folder.
 */
#include "platform/host_paths.h"

#include <cstdlib>
#include <vector>

#include "platform/file_system.h"
#include "platform/wide_text_win.h"

namespace zn {

namespace {

// The host executable with "/" separators.
std::string ExecutablePath() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        // A result equal to the buffer size means the path was cut short, so the buffer doubles
        // and the call repeats.
        if (length < buffer.size()) {
            std::string path = Utf8Text(std::wstring_view(buffer.data(), length));
            for (char& c : path) {
                if (c == '\\') c = '/';
            }
            return path;
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

std::string HostExecutableFolder() {
    const wchar_t* home = _wgetenv(L"ZNRP_HOME");
    std::string folder = home != nullptr && *home != L'\0' ? Utf8Text(home) : ExtractFileDir(ExecutablePath());
    for (char& c : folder) {
        if (c == '\\') c = '/';
    }
    // A slash right after a drive colon is kept, so "C:/" does not become the drive-relative "C:".
    while (folder.size() > 1 && folder.back() == '/' && folder[folder.size() - 2] != ':') {
        folder.pop_back();
    }
    return folder;
}

std::string HostExecutableName() { return ExtractFileName(RemoveFileExtension(ExecutablePath())); }

}  // namespace zn
