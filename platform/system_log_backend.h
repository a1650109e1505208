#pragma once

#include <string>

namespace zn {

// The one call each system's file supplies: hands one message to the
// system's log. May raise; WriteSystemLog catches.
void WriteToOsLog(const std::string& aMessage);

}  // namespace zn
