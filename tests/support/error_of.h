#pragma once

#include <exception>
#include <functional>
#include <string>

namespace zn::testing {

// The message of what aCall raised, "no error" when it returned.
inline std::string ErrorOf(const std::function<void()>& aCall) {
    try {
        aCall();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

}  // namespace zn::testing
