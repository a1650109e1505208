/*
 * POSIX file helpers that report every failure as SimError with the strerror text.
 * ReadFileIfExists reads in 64 KiB chunks and treats only a missing file as "nothing".
 * WriteFileAtomically writes, fsyncs and closes a sibling ".tmp" file, then renames it over the
 * target, unlinking the temporary file on any failure. Reads and writes interrupted by a signal
 * are retried.
 */
#include "tools/fpmate-sim/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/fpmate-sim/sim_error.h"

namespace fpmate {

namespace {

[[noreturn]] void Fail(const std::string& aWhat, const std::string& aPath, int aError) {
    throw SimError("Cannot " + aWhat + " " + aPath + ": " + std::strerror(aError));
}

// write may take fewer bytes than asked, so the loop continues from the offset it reached. EINTR
// is retried, and any other error raises.
void WriteAll(int aFile, const std::string& aText, const std::string& aPath) {
    size_t written = 0;
    while (written < aText.size()) {
        const ssize_t count = ::write(aFile, aText.data() + written, aText.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) Fail("write", aPath, errno);
        written += static_cast<size_t>(count);
    }
}

}  // namespace

std::optional<std::string> ReadFileIfExists(const std::string& aPath) {
    const int file = ::open(aPath.c_str(), O_RDONLY | O_CLOEXEC);
    // Only ENOENT means "no file"; any other open error, such as a refused permission, raises.
    if (file < 0 && errno == ENOENT) return std::nullopt;
    if (file < 0) Fail("read", aPath, errno);
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(file, buffer, sizeof(buffer));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            // errno is saved first because close may overwrite it.
            const int error = errno;
            ::close(file);
            Fail("read", aPath, error);
        }
        if (count == 0) break;
        text.append(buffer, static_cast<size_t>(count));
    }
    ::close(file);
    return text;
}

void RequireAppendable(const std::string& aPath) {
    // O_CREAT with O_APPEND and no O_TRUNC creates an empty file when missing and leaves an
    // existing one's content untouched.
    const int file = ::open(aPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (file < 0) Fail("write", aPath, errno);
    ::close(file);
}

void WriteFileAtomically(const std::string& aPath, const std::string& aText) {
    // The temporary file sits next to the target, so the rename stays within one filesystem.
    const std::string temporary = aPath + ".tmp";
    const int file = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0) Fail("create", temporary, errno);
    // On a write or flush failure the descriptor is closed and the partial temporary file removed
    // before rethrowing.
    try {
        WriteAll(file, aText, temporary);
        if (::fsync(file) != 0) Fail("flush", temporary, errno);
    } catch (const SimError&) {
        ::close(file);
        ::unlink(temporary.c_str());
        throw;
    }
    if (::close(file) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        Fail("close", temporary, error);
    }
    // rename swaps the new content in one step. If it fails, the target is untouched and only the
    // temporary file is removed.
    if (std::rename(temporary.c_str(), aPath.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        Fail("replace", aPath, error);
    }
}

}  // namespace fpmate
