#pragma once

#include <stdexcept>
#include <string>

namespace zn {

// The ordinary error of the system: raised with an English message, caught
// by the request frame and handed back to the host as the error text.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& aMessage) : std::runtime_error(aMessage) {}
};

}  // namespace zn
