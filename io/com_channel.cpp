/*
 * Registers at static initialisation the factory of "com" connections, which builds a
 * kIOHandler_Com from the connection, log directory and file name.
 */
#include "io/com_channel.h"

#include <memory>

#include "io/channel_kinds.h"

namespace zn {

namespace {

[[maybe_unused]] const bool kRegistered = [] {
    RegisterChannelKind(znConnectionType::Com,
                        [](const kConnection& aConnection, const std::string& aDirectory, const std::string& aFileName) {
                            return std::make_unique<kIOHandler_Com>(&aConnection, aDirectory, aFileName);
                        });
    return true;
}();

}  // namespace

}  // namespace zn
