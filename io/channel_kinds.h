#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "io/connection.h"

namespace zn {

class kIOHandler;

// Builds the channel of one connection type from the connection settings and
// the log directory and file name.
using ChannelFactory = std::function<std::unique_ptr<kIOHandler>(
    const kConnection& aConnection, const std::string& aDirectory, const std::string& aFileName)>;

// The channel class of each connection type. Kinds register themselves from
// their own translation unit (RegisterChannelKind at static initialisation).
class kChannelKinds {
public:
    // Replaces the factory of aType.
    void Register(znConnectionType aType, ChannelFactory aFactory);
    bool IsAvailable(znConnectionType aType) const;
    // Raises "Connection Type <token> is not available" for a kind without
    // a factory.
    std::unique_ptr<kIOHandler> Create(znConnectionType aType, const kConnection& aConnection,
                                       const std::string& aDirectory, const std::string& aFileName) const;

    // The process-wide table used by kDeviceHandler::CreateIOHandler.
    static kChannelKinds& Global();

private:
    std::array<ChannelFactory, 7> fFactories;
};

// Registers into the process-wide table. Safe from static initialisers.
void RegisterChannelKind(znConnectionType aType, ChannelFactory aFactory);

}  // namespace zn
