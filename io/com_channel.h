#pragma once

#include <string>

#include "io/mediumless_channel.h"

namespace zn {

// The channel of a "com" connection: it carries the device's log and error
// state and sends nothing; every write reports failure.
class kIOHandler_Com : public kMediumlessChannel {
public:
    using kMediumlessChannel::kMediumlessChannel;

    std::string ClassName() const override { return "kIOHandler_Com"; }
    bool Write(const std::string&) override { return false; }
};

}  // namespace zn
