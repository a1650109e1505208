/*
 * Sends messages to the system log unless a test has installed a replacement. One mutex makes
 * swapping the sink and writing exclusive.
 */
#include "platform/system_log.h"

#include <mutex>

#include "platform/system_log_backend.h"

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
    // Every exception, from the replacement or from WriteToOsLog, is swallowed, so this never
    // raises.
    try {
        Sink& sink = TheSink();
        const std::lock_guard guard(sink.lock);
        // The replacement runs with the lock held, so it must not call back into these functions.
        if (sink.replacement) {
            sink.replacement(aMessage);
            return;
        }
        WriteToOsLog(aMessage);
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
