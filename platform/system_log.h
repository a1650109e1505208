#pragma once

#include <functional>
#include <string>

namespace zn {

// The operating system's own log (syslog on Linux), for what cannot reach
// the library's log files. Never raises.
void WriteSystemLog(const std::string& aMessage);

// Tests catch the messages instead; an empty function restores the system log.
void SetSystemLogForTesting(std::function<void(const std::string&)> aSink);

}  // namespace zn
