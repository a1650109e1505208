#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zn {

// The host process's command-line arguments, the program itself first.
std::vector<std::string> CommandLineArguments();

// A lock shared by name between processes of the same user, held by at
// most one owner at a time (also within one process). Released when the
// object goes or the process ends.
class NamedMutex {
public:
    explicit NamedMutex(const std::string& aName);
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Takes the lock without waiting; false when another owner holds it.
    bool TryAcquire();
    void Release();
    bool Owned() const { return fOwned; }

private:
    std::string fName;
    // A file descriptor (POSIX) or a mutex handle (Windows).
    intptr_t fHandle = -1;
    bool fOwned = false;
};

}  // namespace zn
