#include "platform/system_log.h"

#include <syslog.h>

#include <mutex>

namespace zn {

namespace {

struct Sink {
    std::mutex lock;
    std::function<void(const std::string&)> replacement;
};

Sink& TheSink() {
    static Sink sink;
    return sink;
}

}  // namespace

void WriteSystemLog(const std::string& aMessage) {
    try {
        Sink& sink = TheSink();
        const std::lock_guard guard(sink.lock);
        if (sink.replacement) {
            sink.replacement(aMessage);
            return;
        }
        // The host owns openlog: the library names itself in the message.
        ::syslog(LOG_USER | LOG_WARNING, "ZNRP_EPSFPXML_20: %s", aMessage.c_str());
    } catch (...) {
        // The last resort has nowhere else to go.
    }
}

void SetSystemLogForTesting(std::function<void(const std::string&)> aSink) {
    Sink& sink = TheSink();
    const std::lock_guard guard(sink.lock);
    sink.replacement = std::move(aSink);
}

}  // namespace zn
