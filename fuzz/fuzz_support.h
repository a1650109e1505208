#pragma once

#include <cstdlib>
#include <string>

#include "types/error.h"

namespace zn::fuzz {

// A folder of its own below the temporary folder for whatever a target
// writes: ZNRP_HOME points at it, so device logs land there, and downloaded
// files go below it. Made at the first call, removed at exit.
const std::string& ScratchFolder();
// Empties the scratch folder every so many calls, so that the device logs of
// a long run stay small. Call it with no device alive.
void TidyScratchFolder();

// Runs aRead. A zn::Error with a message is a reader's sound answer to bad
// input; any other exception escapes and fails the run, and so does an error
// without a message.
template <class Read>
void ExpectOnlyErrors(Read&& aRead) {
    try {
        aRead();
    } catch (const Error& e) {
        if (e.what()[0] == '\0') {
            std::abort();
        }
    }
}

}  // namespace zn::fuzz
