#pragma once

#include <stdexcept>
#include <string>

namespace fpmate {

// What stops the emulator itself (an unusable state folder, a busy port), as
// opposed to a command the printer refuses.
class SimError : public std::runtime_error {
public:
    explicit SimError(const std::string& aMessage) : std::runtime_error(aMessage) {}
};

}  // namespace fpmate
