#include <syslog.h>

#include "platform/system_log_backend.h"

namespace zn {

void WriteToOsLog(const std::string& aMessage) {
    // The host owns openlog: the library names itself in the message.
    ::syslog(LOG_USER | LOG_WARNING, "ZNRP_EPSFPXML_20: %s", aMessage.c_str());
}

}  // namespace zn
