/*
 * Implements the POSIX side of the process helpers. Arguments come from splitting
 * /proc/self/cmdline at its NUL bytes. The named lock is an advisory flock on one file per name.
 * The constructor opens the file once and keeps the descriptor; TryAcquire and Release only take
 * and drop the flock, and the destructor closes the descriptor.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace zn {

namespace {

// One lock file per name in the user's runtime folder.
std::string LockFilePath(const std::string& aName) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An unset or empty XDG_RUNTIME_DIR falls back to /tmp.
    std::string folder = runtime != nullptr && *runtime != '\0' ? runtime : "/tmp";
    std::string name;
    // Slashes become underscores so the name stays a single file in the folder, e.g. "a/b" gives
    // "a_b.lock".
    for (const char c : aName) {
        name += c == '/' ? '_' : c;
    }
    return folder + "/" + name + ".lock";
}

}  // namespace

std::vector<std::string> CommandLineArguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    // An unreadable file leaves the text empty, and the result is then an empty vector.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    size_t start = 0;
    // The trailing NUL ends the loop without adding an empty argument: "a\0b\0" gives "a" and "b".
    // Empty arguments in between are kept.
    while (start < text.size()) {
        size_t end = text.find('\0', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        arguments.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

// If open fails, fHandle stays -1 and TryAcquire then always returns false. O_NOFOLLOW makes a
// symlink at the path fail the open.
NamedMutex::NamedMutex(const std::string& aName)
    : fHandle(::open(LockFilePath(aName).c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644)) {}

NamedMutex::~NamedMutex() {
    if (fHandle >= 0) {
        ::close(fHandle);
    }
}

bool NamedMutex::TryAcquire() {
    // flock conflicts between separate opens of the file, so two objects in one process also
    // exclude each other.
    if (!fOwned && fHandle >= 0 && ::flock(fHandle, LOCK_EX | LOCK_NB) == 0) {
        fOwned = true;
    }
    return fOwned;
}

void NamedMutex::Release() {
    if (fOwned) {
        ::flock(fHandle, LOCK_UN);
        fOwned = false;
    }
}

}  // namespace zn
