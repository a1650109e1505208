/*
 * POSIX versions of the file-system helpers, built on stat, std::filesystem and raw descriptors.
 * Each reports failure as a value (false, -1 or an empty string) instead of raising, and
 * AppendToFile fills its reason from errno.
 */
#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace zn {

bool IsRootedPath(std::string_view aPath) { return !aPath.empty() && aPath.front() == '/'; }

std::string CurrentDirectory() {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    return error ? std::string() : folder.string();
}

bool ForceDirectories(const std::string& aFolder) {
    if (aFolder.empty()) {
        return false;
    }
    std::error_code error;
    // An existing folder makes create_directories do nothing rather than fail, so the is_directory
    // check decides the result; a path taken by a file gives false.
    std::filesystem::create_directories(aFolder, error);
    return std::filesystem::is_directory(aFolder, error);
}

int64_t FileSize(const std::string& aPath) {
    struct stat info {};
    if (::stat(aPath.c_str(), &info) != 0) {
        return -1;
    }
    return static_cast<int64_t>(info.st_size);
}

bool FileExists(const std::string& aPath) {
    struct stat info {};
    return ::stat(aPath.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool RenameFileNoReplace(const std::string& aFrom, const std::string& aTo) {
    if (::renameat2(AT_FDCWD, aFrom.c_str(), AT_FDCWD, aTo.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    // Only these two errors mean the call or its flag is unsupported; EEXIST and every other
    // failure end here.
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // File systems without the no-replace flag: a hard link refuses an
    // existing target too.
    if (::link(aFrom.c_str(), aTo.c_str()) != 0) {
        return false;
    }
    // Between link and unlink the file has both names; if unlink fails, false is returned while
    // the new name already exists.
    return ::unlink(aFrom.c_str()) == 0;
}

bool AppendToFile(const std::string& aPath, std::string_view aData) {
    std::string ignored;
    return AppendToFile(aPath, aData, ignored);
}

bool AppendToFile(const std::string& aPath, std::string_view aData, std::string& aReason) {
    const auto failure = [&aReason](int aError) {
        aReason = std::generic_category().message(aError);
        return false;
    };
    const int fd = ::open(aPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        return failure(errno);
    }
    struct stat before {};
    // The size before writing is the point to truncate back to. It is taken only for a regular
    // file, so pipes and devices are never truncated.
    const bool sized = ::fstat(fd, &before) == 0 && S_ISREG(before.st_mode);
    int error = 0;
    while (!aData.empty()) {
        const ssize_t written = ::write(fd, aData.data(), aData.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            break;
        }
        // A short write leaves the rest for the next pass, and EINTR retries without consuming
        // anything.
        aData.remove_prefix(static_cast<size_t>(written));
    }
    if (error != 0 && sized) {
        // A cut line would glue onto the next one.
        while (::ftruncate(fd, before.st_size) != 0 && errno == EINTR) {
        }
    }
    // A close error is recorded only when writing succeeded, so the first cause is the one
    // reported.
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    return error == 0 || failure(error);
}

}  // namespace zn
