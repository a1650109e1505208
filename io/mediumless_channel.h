#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "types/error.h"
#include "io/io_handler.h"

namespace zn {

// A channel without a medium of its own: always connected, connects with the
// banner only, has nothing to read and nothing to clear.
class kMediumlessChannel : public kIOHandler {
public:
    using kIOHandler::kIOHandler;

    bool Connected() const override { return true; }
    bool Disconnect() override { return true; }
    void ClearBuffers() override {}
    std::string ReadUpTo(const std::vector<uint8_t>&) override { return {}; }
    std::string ReadChars(int32_t) override { return {}; }
    std::string ReadAll() override { throw Error("ReadAll Unsupported"); }
    std::string DecodeError(int32_t) override { return {}; }
    bool InputBufferContainsData() override { throw Error("InputBufferContainsData Unsupported"); }
    void SetParameter(const std::string&, const std::string&) override {}
};

}  // namespace zn
