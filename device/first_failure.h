#pragma once

#include <cstdint>
#include <string>

#include "io/io_handler.h"

namespace zn {

// Every answered exchange clears the channel's error state, so a step that
// succeeds after one that failed would hide the failure and the operation
// would report success. Keeps the first failure of a multi-step primitive and
// puts it back when the primitive ends in failure with a clean error state.
class tFirstFailure {
public:
    explicit tFirstFailure(kIOHandler& aHandler) : fHandler(aHandler) {}

    // Call after each step.
    void Note() {
        if (!fFound && fHandler.ErrorFound()) {
            fFound = true;
            fCode = fHandler.ErrorCode();
            fMessage = fHandler.ErrorMessage();
        }
    }

    bool Finish(bool aResult) {
        Note();
        if (!aResult && fFound && !fHandler.ErrorFound()) {
            fHandler.SetCustomError(fCode, fMessage);
        }
        return aResult;
    }

private:
    kIOHandler& fHandler;
    bool fFound = false;
    int32_t fCode = 0;
    std::string fMessage;
};

}  // namespace zn
