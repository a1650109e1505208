/*
 * Keeps one channel factory per connection-type ordinal in a process-wide table and builds
 * channels from it.
 */
#include "io/channel_kinds.h"

#include <utility>

#include "types/error.h"
#include "io/io_handler.h"

namespace zn {

void kChannelKinds::Register(znConnectionType aType, ChannelFactory aFactory) {
    // at() throws std::out_of_range for an ordinal past the seven slots.
    fFactories.at(static_cast<size_t>(aType)) = std::move(aFactory);
}

bool kChannelKinds::IsAvailable(znConnectionType aType) const {
    const auto index = static_cast<size_t>(aType);
    // An ordinal outside the table or a slot never registered both read as unavailable, so Create
    // raises its error instead of calling an empty function.
    return index < fFactories.size() && fFactories[index] != nullptr;
}

std::unique_ptr<kIOHandler> kChannelKinds::Create(znConnectionType aType, const kConnection& aConnection,
                                                  const std::string& aDirectory,
                                                  const std::string& aFileName) const {
    if (!IsAvailable(aType)) {
        throw Error("Connection Type " + ConnectionTypeToken(aType) + " is not available");
    }
    return fFactories[static_cast<size_t>(aType)](aConnection, aDirectory, aFileName);
}

kChannelKinds& kChannelKinds::Global() {
    // Built on first call, so registrations running from other translation units' static
    // initialisers find it constructed whatever their order.
    static kChannelKinds kinds;
    return kinds;
}

void RegisterChannelKind(znConnectionType aType, ChannelFactory aFactory) {
    kChannelKinds::Global().Register(aType, std::move(aFactory));
}

}  // namespace zn
