#pragma once

#include <functional>
#include <string>

namespace zn {

// Log entry type.
enum tZN_MessageType { let_info, let_error };

// Log callback of the HTTP client; matches kIOHandler::WriteLog.
using znWriteLogEvent =
    std::function<void(const std::string& aTitle, const std::string& aMessage, tZN_MessageType aType)>;

}  // namespace zn
