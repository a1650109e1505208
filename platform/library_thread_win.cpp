#include "platform/library_thread.h"

#include <windows.h>

#include <atomic>

#include "types/error.h"

namespace zn {

namespace {

std::atomic<bool> gLibraryUnloading{false};

struct ThreadStart {
    std::function<void()> body;
    HMODULE module = nullptr;
};

DWORD WINAPI RunThread(void* aStart) {
    HMODULE module = nullptr;
    {
        const std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(aStart));
        module = start->module;
        try {
            start->body();
        } catch (...) {
            // Nothing may leave a thread.
        }
    }
    // May unload the library, its static destructors running right here.
    FreeLibraryAndExitThread(module, 0);
}

}  // namespace

struct tZN_LibraryThread::Handle {
    HANDLE thread = nullptr;
};

tZN_LibraryThread::tZN_LibraryThread(std::function<void()> aBody) : fHandle(std::make_unique<Handle>()) {
    if (LibraryIsUnloading()) {
        throw Error("No thread: the library is unloading");
    }
    auto start = std::make_unique<ThreadStart>();
    start->body = std::move(aBody);
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&RunThread),
                            &start->module)) {
        throw Error("No thread: the library's module is not found");
    }
    const HMODULE module = start->module;
    fHandle->thread = CreateThread(nullptr, 0, RunThread, start.get(), 0, nullptr);
    if (fHandle->thread == nullptr) {
        FreeLibrary(module);
        throw Error("No thread: error " + std::to_string(GetLastError()));
    }
    start.release();
}

tZN_LibraryThread::~tZN_LibraryThread() { CloseHandle(fHandle->thread); }

bool LibraryIsUnloading() { return gLibraryUnloading.load(); }

}  // namespace zn

// The C runtime calls it before the library's static destructors run, on
// whichever thread let the library go: the host's, or the last log thread
// leaving through FreeLibraryAndExitThread.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD aReason, LPVOID) {
    if (aReason == DLL_PROCESS_DETACH) {
        zn::gLibraryUnloading.store(true);
    }
    return TRUE;
}
