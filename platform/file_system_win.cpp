/*
 * Windows versions of the same helpers. UTF-8 paths are turned into wide text for the W functions,
 * and CurrentDirectory's result is turned back with "/" separators. Attribute queries share
 * FileAttributes, and AppendToFile reports the system's error text.
 */
#include "platform/file_system.h"

#include <filesystem>
#include <system_error>

#include "platform/wide_text_win.h"

namespace zn {

namespace {

bool FileAttributes(const std::string& aPath, WIN32_FILE_ATTRIBUTE_DATA& aData) {
    return GetFileAttributesExW(WideText(aPath).c_str(), GetFileExInfoStandard, &aData) != 0;
}

}  // namespace

// "/x", "\x", "//server/x" and "C:..." are rooted.
bool IsRootedPath(std::string_view aPath) {
    if (aPath.empty()) return false;
    if (aPath.front() == '/' || aPath.front() == '\\') return true;
    const char drive = aPath.front();
    // A drive letter followed by a colon counts as rooted even without a separator, so "C:file" is
    // rooted too.
    return aPath.size() >= 2 && aPath[1] == ':' && ((drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z'));
}

std::string CurrentDirectory() {
    // With a zero-sized buffer the call returns the size needed, terminating null included.
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    if (size == 0) return {};
    std::wstring folder(size, L'\0');
    const DWORD length = GetCurrentDirectoryW(size, folder.data());
    // A length at or above the buffer size means the directory changed between the two calls and
    // needs more room; that case is treated as unknown.
    if (length == 0 || length >= size) return {};
    folder.resize(length);
    std::string path = Utf8Text(folder);
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return path;
}

bool ForceDirectories(const std::string& aFolder) {
    if (aFolder.empty()) {
        return false;
    }
    // Built from wide text, so that a non-ASCII folder name is read as UTF-8 and not in the narrow
    // code page.
    const std::filesystem::path folder(WideText(aFolder));
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return std::filesystem::is_directory(folder, error);
}

int64_t FileSize(const std::string& aPath) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!FileAttributes(aPath, data)) {
        return -1;
    }
    // Joins the two 32-bit halves: high 1 and low 0 give 4294967296 bytes.
    return static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

bool FileExists(const std::string& aPath) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    return FileAttributes(aPath, data) && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool RenameFileNoReplace(const std::string& aFrom, const std::string& aTo) {
    // Without MOVEFILE_REPLACE_EXISTING an existing target makes it fail.
    return MoveFileExW(WideText(aFrom).c_str(), WideText(aTo).c_str(), MOVEFILE_COPY_ALLOWED) != 0;
}

bool AppendToFile(const std::string& aPath, std::string_view aData) {
    std::string ignored;
    return AppendToFile(aPath, aData, ignored);
}

bool AppendToFile(const std::string& aPath, std::string_view aData, std::string& aReason) {
    const auto failure = [&aReason](DWORD aError) {
        aReason = SystemErrorText(aError);
        return false;
    };
    // Write access besides appending, so that a cut line can be taken back.
    const HANDLE file = CreateFileW(WideText(aPath).c_str(), FILE_APPEND_DATA | FILE_WRITE_DATA,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return failure(GetLastError());
    }
    LARGE_INTEGER before{};
    // Moving zero bytes from the end yields the current size, which is the point a failed write is
    // taken back to.
    const bool sized = SetFilePointerEx(file, LARGE_INTEGER{}, &before, FILE_END) != 0;
    DWORD error = 0;
    while (!aData.empty()) {
        DWORD written = 0;
        if (WriteFile(file, aData.data(), static_cast<DWORD>(aData.size()), &written, nullptr) == 0) {
            error = GetLastError();
            break;
        }
        // A call that succeeds yet writes nothing becomes an error, so the loop cannot spin
        // forever.
        if (written == 0) {
            error = ERROR_WRITE_FAULT;
            break;
        }
        aData.remove_prefix(written);
    }
    if (error != 0 && sized) {
        // A cut line would glue onto the next one.
        if (SetFilePointerEx(file, before, nullptr, FILE_BEGIN) != 0) SetEndOfFile(file);
    }
    if (CloseHandle(file) == 0 && error == 0) {
        error = GetLastError();
    }
    return error == 0 || failure(error);
}

}  // namespace zn
