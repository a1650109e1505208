/*
 * Runs the body on a std::thread, turns a failure to start it into zn::Error, and joins the thread
 * in the destructor.
 */
#include "platform/library_thread.h"

#include <system_error>
#include <thread>

#include "types/error.h"

namespace zn {

struct tZN_LibraryThread::Handle {
    std::thread thread;
};

tZN_LibraryThread::tZN_LibraryThread(std::function<void()> aBody) : fHandle(std::make_unique<Handle>()) {
    try {
        fHandle->thread = std::thread(std::move(aBody));
    } catch (const std::system_error& e) {
        // std::thread reports a failed start as std::system_error.
        throw Error(std::string("No thread: ") + e.what());
    }
}

tZN_LibraryThread::~tZN_LibraryThread() { fHandle->thread.join(); }

bool LibraryIsUnloading() { return false; }

}  // namespace zn
