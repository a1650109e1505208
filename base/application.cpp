/*
 * Implements the process-wide application object. The constructor reads the /BATCH, /DEBUG and
 * /TEST switches, creates the log writer in LogFiles beside the executable and loads the release
 * information. Log hands each line to that writer and keeps the last error under its own lock;
 * ShowAppMessage and HandleException both go through Log, and in batch mode an exception also
 * requests termination. GetMessage looks texts up in the catalogue that LoadMessages fills, then
 * formats them with FormatWithValues. The stop-watches are a stack of start times, compared by
 * time of day.
 */
#include "base/application.h"

#include <cctype>
#include <chrono>
#include <thread>

#include "types/error.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/host_paths.h"
#include "platform/process.h"
#include "platform/regional_settings.h"

namespace zn {

namespace {

// The cast to unsigned char keeps bytes above 127 within the range tolower accepts.
std::string AsciiLower(std::string aText) {
    for (char& c : aText) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return aText;
}

std::string LogFilesFolder() { return JoinPath(HostExecutableFolder(), "LogFiles"); }

int64_t MillisecondsOfDay(TDateTime aTime) {
    const DateTimeParts p = DecodeDateTime(aTime);
    // Example: 01:02:03.004 gives ((1 * 3600) + 2 * 60 + 3) * 1000 + 4 = 3723004.
    return (static_cast<int64_t>(p.hour) * 3600 + p.minute * 60 + p.second) * 1000 + p.millisecond;
}

// Each conversion ("%s", "%d", "%5.2f" ...) takes the next value as text;
// "%%" is a percent sign.
std::string FormatWithValues(const std::string& aFormat, const std::vector<std::string>& aValues) {
    std::string text;
    size_t next = 0;
    for (size_t i = 0; i < aFormat.size(); ++i) {
        if (aFormat[i] != '%') {
            text += aFormat[i];
            continue;
        }
        // Skips width, precision and flag characters (digits, '-', '.', ':'), so for "%5.2f" j
        // stops on 'f'.
        size_t j = i + 1;
        while (j < aFormat.size() && (std::isdigit(static_cast<unsigned char>(aFormat[j])) || aFormat[j] == '-' ||
                                      aFormat[j] == '.' || aFormat[j] == ':')) {
            ++j;
        }
        // Only a percent sign directly after the first one is an escape; "%5%" falls through to
        // the error.
        if (j < aFormat.size() && aFormat[j] == '%' && j == i + 1) {
            text += '%';
        } else if (j < aFormat.size() && std::isalpha(static_cast<unsigned char>(aFormat[j])) &&
                   next < aValues.size()) {
            // The value is inserted as it is, and width, precision and type letter are ignored:
            // "%5.2f" with "3.14159" yields "3.14159". Values left over are ignored.
            text += aValues[next++];
        } else {
            // A trailing '%', a non-letter after the width, or more conversions than values all
            // raise.
            throw Error("Format '" + aFormat + "' invalid or incompatible with argument");
        }
        // Resume on the conversion letter; the loop's ++i steps past it.
        i = j;
    }
    return text;
}

}  // namespace

tZN_Application::tZN_Application() : tZN_Application(CommandLineArguments()) {}

tZN_Application::tZN_Application(const std::vector<std::string>& aArguments)
    : fWait([this] { return fLanguage; }) {
    // Named after the executable, with no message length limit (0) and no daily file.
    fLogger = std::make_unique<tZN_LogWriter>(GetExeName(), LogFilesFolder(), 0, false);
    // aWholeArgument is true so that a bare "/BATCH" yields non-empty text; with false a bare
    // switch would return empty and read as off.
    fIsBatch = !GetParamValue(aArguments, "/BATCH", true).empty();
    fIsDebug = !GetParamValue(aArguments, "/DEBUG", true).empty();
    fIsTest = !GetParamValue(aArguments, "/TEST", true).empty();
    fInfo.Load();
    // This library carries no message catalogue of its own.
}

tZN_Application::~tZN_Application() = default;

std::string tZN_Application::LastError() const {
    // Guarded because Log may set fLastError on one thread while another reads it.
    std::lock_guard guard(fLastErrorLock);
    return fLastError;
}

void tZN_Application::SetSingleInstance(bool aValue) {
    // Without this check, turning it on twice would try to take the same named lock a second time.
    if (aValue == fSingleInstance) {
        return;
    }
    if (aValue) {
        auto mutex = std::make_unique<NamedMutex>(GetExeName());
        // On failure the mutex object is dropped and fSingleInstance stays false; Terminate blocks
        // for 500 ms first.
        if (!mutex->TryAcquire()) {
            ShowAppMessage(1, "Impossible to enter single instance mode.");
            Terminate();
            return;
        }
        // Holding the handle keeps the lock until the mode is turned off or the object is
        // destroyed.
        fSingleInstanceMutexHandle = std::move(mutex);
    } else {
        fSingleInstanceMutexHandle.reset();
    }
    fSingleInstance = aValue;
}

void tZN_Application::Log(tZN_MessageType aEntryType, const std::string& aMessage) {
    if (aEntryType == let_error) {
        std::lock_guard guard(fLastErrorLock);
        fLastError = aMessage;
    }
    fLogger->Write(aEntryType, aMessage);
}

std::string tZN_Application::GetLogDirectory() const { return fLogger->Directory(); }

std::string tZN_Application::GetLogFileName() const { return fLogger->FileName(); }

void tZN_Application::ChangeLogDirectory(const std::string& aNewDir) {
    // Example: "sub" becomes the executable folder's LogFiles/sub.
    fLogger->SetDirectory(IsRootedPath(aNewDir) ? aNewDir : JoinPath(LogFilesFolder(), aNewDir));
}

void tZN_Application::ChangeLogFilename(const std::string& aNewFileName) { fLogger->SetFileName(aNewFileName); }

std::string tZN_Application::GetMessage(const std::string& aMessageId) const { return GetMessage(aMessageId, {}); }

std::string tZN_Application::GetMessage(const std::string& aMessageId, const std::vector<std::string>& aValues) const {
    // Example: id "E1" with language "de" and default "en" tries "de.E1", then "E1.en".
    auto found = fMessages.find(fLanguage + "." + aMessageId);
    if (found == fMessages.end()) {
        found = fMessages.find(aMessageId + "." + fDefaultLanguage);
    }
    // An id without a catalogue entry is itself formatted, so a '%' in it needs a matching value
    // or this raises.
    return FormatWithValues(found != fMessages.end() ? found->second : aMessageId, aValues);
}

void tZN_Application::LoadMessages(std::string_view aCatalogue) {
    size_t start = 0;
    while (start < aCatalogue.size()) {
        size_t end = aCatalogue.find('\n', start);
        if (end == std::string_view::npos) {
            end = aCatalogue.size();
        }
        std::string_view line = aCatalogue.substr(start, end - start);
        start = end + 1;
        // Accepts CRLF line ends as well as LF.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty()) {
            continue;
        }
        // A line without ':' becomes a key with an empty value. With several colons only the text
        // between the first and second counts: "A:b:c" gives key "A" and value "b".
        const size_t first = line.find(':');
        const std::string key(line.substr(0, first));
        std::string value;
        if (first != std::string_view::npos) {
            const std::string_view rest = line.substr(first + 1);
            value = std::string(rest.substr(0, rest.find(':')));
        }
        // Lines before the duplicate stay stored; the first text of a key is kept.
        if (!fMessages.emplace(key, value).second) {
            throw Error("Duplicates not allowed");
        }
    }
}

// Information and errors alike, as in batch mode: there is no screen.
void tZN_Application::ShowAppMessage(int /*aKind*/, const std::string& aText) { Log(let_error, aText); }

// An empty what() is not logged, but in batch mode termination is still requested.
void tZN_Application::HandleException(const std::exception& aError) {
    const std::string message = aError.what();
    if (!message.empty()) {
        ShowAppMessage(1, message);
    }
    if (fIsBatch) {
        Terminate();
    }
}

void tZN_Application::Terminate() {
    // The caller is blocked for half a second before TerminateRequested turns true.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    fTerminateRequested = true;
}

void tZN_Application::CreateNotifyIcon() {
    // Only records the icon data and the flag; nothing here shows an icon.
    fIconData.id = 1;
    fIconData.callbackMessage = kNotifyIconCallbackMessage;
    fIconData.withMessage = true;
    fIconData.withIcon = true;
    fNotifyIcon = true;
}

void tZN_Application::DeleteNotifyIcon() { fNotifyIcon = false; }

void tZN_Application::StartTimer() { fTimers.push(Now()); }

int64_t tZN_Application::StopTimer() {
    // GetTimerValue raises on an empty stack before the pop, so an unmatched StopTimer raises
    // instead of popping.
    const int64_t elapsed = GetTimerValue();
    fTimers.pop();
    return elapsed;
}

int64_t tZN_Application::GetTimerValue() const {
    if (fTimers.empty()) {
        throw Error("No timer is running");
    }
    // Example: started at 23:59:59.000 and read at 00:00:01.000, this gives 1000 - 86399000 =
    // -86398000.
    return MillisecondsOfDay(Now()) - MillisecondsOfDay(fTimers.top());
}

tZN_Application& Application() {
    // A function-local static: built on the first call (initialisation is thread-safe in C++11)
    // and destroyed with the other statics.
    static tZN_Application application;
    return application;
}

std::string DriverVersionText() {
    const tZN_ApplicationInfo& info = Application().Info();
    return "Version " + info.fVersion + " - " + FormatShortDate(info.fReleaseDate);
}

void ShowAppMessage(int aKind, const std::string& aText) { Application().ShowAppMessage(aKind, aText); }

std::string GetParamValue(const std::string& aName, bool aWholeArgument) {
    return GetParamValue(CommandLineArguments(), aName, aWholeArgument);
}

std::string GetParamValue(const std::vector<std::string>& aArguments, const std::string& aName, bool aWholeArgument) {
    const std::string name = AsciiLower(aName);
    // Starts at 1 to skip the program name.
    for (size_t i = 1; i < aArguments.size(); ++i) {
        const std::string argument = AsciiLower(aArguments[i]);
        if (argument == name) {
            return aWholeArgument ? aArguments[i] : std::string();
        }
        // Example: "/log" matches "/LOG:c:\x" and returns "c:\x" when aWholeArgument is false;
        // "/logging" does not match, because the character after the name is neither ':' nor '='.
        if (argument.size() > name.size() && argument.compare(0, name.size(), name) == 0 &&
            (argument[name.size()] == ':' || argument[name.size()] == '=')) {
            // The returned text keeps the argument's original case; only the comparison ignores
            // case.
            return aWholeArgument ? aArguments[i] : aArguments[i].substr(name.size() + 1);
        }
    }
    return {};
}

std::string GetExePath() { return HostExecutableFolder() + "/"; }

std::string GetExeName() { return HostExecutableName(); }

}  // namespace zn
