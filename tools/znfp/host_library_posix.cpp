/*
 * On POSIX, loads the driver with dlopen and binds the BSTR allocator to the library's own
 * exports. This means strings the host allocates and frees go through the same allocator the
 * library uses. Construction throws HostError when the load fails or any of the three allocator
 * exports is missing.
 */
#include "host_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <vector>

namespace {

// Throws HostError naming the export when it is missing, and otherwise casts the address to the
// function-pointer type of aFunction.
template <typename F>
void Bind(const HostLibrary& aLibrary, const char* aName, F& aFunction) {
    void* address = aLibrary.Export(aName);
    if (address == nullptr) throw HostError(std::string("the library does not export ") + aName);
    aFunction = reinterpret_cast<F>(address);
}

}  // namespace

// RTLD_NOW resolves every symbol at load time, so unresolved dependencies fail here rather than at
// the first call. RTLD_LOCAL keeps the library's symbols out of the global namespace.
HostLibrary::HostLibrary(const std::string& aPath) : fHandle(dlopen(aPath.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (fHandle == nullptr) throw HostError(std::string("cannot load library: ") + dlerror());
    Bind(*this, "SysAllocStringLen", fAlloc);
    Bind(*this, "SysFreeString", fFree);
    Bind(*this, "SysStringLen", fLength);
}

HostLibrary::~HostLibrary() { dlclose(fHandle); }

void* HostLibrary::Export(const std::string& aName) const { return dlsym(fHandle, aName.c_str()); }

BSTR HostLibrary::Alloc(std::u16string_view aText) const {
    return fAlloc(aText.data(), static_cast<uint32_t>(aText.size()));
}

void HostLibrary::Free(BSTR aText) const { fFree(aText); }

// The length comes from SysStringLen rather than a terminator, so embedded nulls are kept. The
// view is valid only until Free.
std::u16string_view HostLibrary::View(BSTR aText) const { return {aText, fLength(aText)}; }

std::string DefaultLibraryPath() {
    std::vector<char> buffer(PATH_MAX + 1);
    // readlink writes no terminator, so only length bytes are used. The one byte held back leaves
    // room for PATH_MAX.
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) throw HostError("cannot locate the znfp executable through /proc/self/exe");
    const std::string name = "libZNRP_EPSFPXML_20.so";
    std::string exe(buffer.data(), static_cast<size_t>(length));
    // For /opt/x/bin/znfp this gives /opt/x/bin/../lib/libZNRP_EPSFPXML_20.so.
    const std::string beside = exe.substr(0, exe.rfind('/') + 1) + "../lib/" + name;
    // Installed with a multiarch library folder, the loader's search path finds it.
    return access(beside.c_str(), F_OK) == 0 ? beside : name;
}

// POSIX streams already carry bytes unchanged, so nothing needs setting.
void UseBinaryStandardStreams() {}

bool IsTerminal(std::FILE* aStream) { return isatty(fileno(aStream)) != 0; }
