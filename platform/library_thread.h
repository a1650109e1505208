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
    // Raises zn::Error when the system makes no thread, or the library is
    // unloading.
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

// True once the library is being torn down under the loader lock (Windows):
// at unload every library thread has left its body, since each held the
// module; at process exit the system has stopped them wherever they were.
// Nothing may wait for a thread then, and no new thread can start: it would
// wait for the loader lock held by the unloading thread. Never true
// elsewhere, where threads outlive the static destructors.
bool LibraryIsUnloading();

}  // namespace zn
