#include <windows.h>

#include "platform/system_log_backend.h"
#include "platform/wide_text_win.h"

namespace zn {

void WriteToOsLog(const std::string& aMessage) {
    // The Application log under the library's own source name; an
    // unregistered source still records the text.
    const HANDLE source = RegisterEventSourceW(nullptr, L"ZNRP_EPSFPXML_20");
    if (source == nullptr) return;
    const std::wstring text = WideText(aMessage);
    const wchar_t* strings[] = {text.c_str()};
    ReportEventW(source, EVENTLOG_WARNING_TYPE, 0, 0, nullptr, 1, 0, strings, nullptr);
    DeregisterEventSource(source);
}

}  // namespace zn
