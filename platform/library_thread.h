#pragma once

#include <functional>
#include <memory>

namespace zn {

// A thread that runs code of this library. On Windows it holds a reference
// to the library's module while it runs and leaves through
// FreeLibraryAndExitThread: a host's FreeLibrary never unmaps code the thread
// still runs, and nobody joins it under the loader lock. A body that must
// let the library go therefore returns by itself.
class tZN_LibraryThread {
public:
    // Raises zn::Error when the system makes no thread.
    explicit tZN_LibraryThread(std::function<void()> aBody);
    // Waits for the body to return (POSIX); returns at once on Windows,
    // where the thread may still be leaving.
    ~tZN_LibraryThread();
    tZN_LibraryThread(const tZN_LibraryThread&) = delete;
    tZN_LibraryThread& operator=(const tZN_LibraryThread&) = delete;

private:
    struct Handle;
    std::unique_ptr<Handle> fHandle;
};

// True once the process is ending and the system has stopped every thread
// but the one tearing the library down (Windows); never true elsewhere,
// where threads outlive the static destructors.
bool ProcessIsExiting();

}  // namespace zn
