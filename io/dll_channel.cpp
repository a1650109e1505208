/*
 * Registers a channel factory for DLL connections and implements that channel: construction loads
 * the library named by the connection, GetAddress looks up its entry points, and destruction
 * unloads it. The library handle is held for the channel's whole life, so any address GetAddress
 * returns is usable only while the channel exists.
 */
#include "io/dll_channel.h"

#include "io/channel_kinds.h"
#include "io/connection.h"
#include "platform/dynamic_library.h"

namespace zn {

namespace {

constexpr const char* kCreateTitle = "kIOHandler_Dll.Create";
constexpr const char* kDestroyTitle = "kIOHandler_Dll.Destroy";

// Runs during static initialisation, so the DLL kind is registered before any connection of that
// type is opened.
[[maybe_unused]] const bool kRegistered = [] {
    RegisterChannelKind(znConnectionType::DLL,
                        [](const kConnection& aConnection, const std::string& aDirectory, const std::string& aFileName) {
                            return std::make_unique<kIOHandler_Dll>(&aConnection, aDirectory, aFileName);
                        });
    return true;
}();

}  // namespace

kIOHandler_Dll::kIOHandler_Dll(const kConnection* aConnection, const std::string& aDirectory,
                               const std::string& aFileName)
    : kMediumlessChannel(aConnection, aDirectory, aFileName) {
    // A null connection gives an empty library name.
    const std::string name = aConnection != nullptr ? aConnection->LibraryName() : std::string();
    WriteLog(kCreateTitle, "Loading DLL " + name, let_info);
    try {
        fLibraryHandle = std::make_unique<tZN_DynamicLibrary>(name);
    } catch (const tZN_LibraryLoadError& e) {
        // The loader's failure becomes the channel's Error, keeping the loader's message and error
        // number.
        throw Error("Unable to Load Library " + name + ". " + e.LoaderMessage() + " [" +
                    std::to_string(e.ErrorNumber()) + "]");
    }
    WriteLog(kCreateTitle, "DLL Loaded successfully", let_info);
}

kIOHandler_Dll::~kIOHandler_Dll() {
    if (fLibraryHandle) {
        WriteLog(kDestroyTitle, "Unloading DLL", let_info);
        fLibraryHandle.reset();
        WriteLog(kDestroyTitle, "DLL Unloaded Successfully", let_info);
    }
}

void* kIOHandler_Dll::GetAddress(const std::string& aProcName) const {
    void* address = fLibraryHandle->EntryPoint(aProcName.c_str());
    if (address == nullptr) {
        throw Error("Unable to get address for procedure " + aProcName);
    }
    return address;
}

}  // namespace zn
