#pragma once

#include <memory>
#include <string>

#include "io/mediumless_channel.h"

namespace zn {

class tZN_DynamicLibrary;

// A vendor library, loaded for the life of the channel, whose entry points
// the device calls itself. Writes send nothing and succeed.
class kIOHandler_Dll : public kMediumlessChannel {
public:
    // Loads the library named by the connection's LibraryName; raises
    // "Unable to Load Library <name>. <loader's message> [<error number>]".
    kIOHandler_Dll(const kConnection* aConnection, const std::string& aDirectory, const std::string& aFileName);
    ~kIOHandler_Dll() override;

    std::string ClassName() const override { return "kIOHandler_Dll"; }
    bool Write(const std::string&) override { return true; }

    // Raises "Unable to get address for procedure <name>" when the library
    // has no such entry point.
    void* GetAddress(const std::string& aProcName) const;

private:
    std::unique_ptr<tZN_DynamicLibrary> fLibraryHandle;
};

}  // namespace zn
