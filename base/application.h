#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <stack>
#include <string>
#include <string_view>
#include <vector>

#include "base/application_info.h"
#include "types/datetime.h"
#include "base/log_types.h"
#include "base/log_writer.h"
#include "base/setup.h"
#include "base/wait_window.h"

namespace zn {

class NamedMutex;

// Description of the tray icon the host may show for the application.
struct tZN_NotifyIconData {
    uint32_t id = 0;
    uint32_t callbackMessage = 0;
    bool withMessage = false;
    bool withIcon = false;
};

// The process-wide application object: release information, application
// log, settings, message catalogue, command-line switches, stop-watches and
// the single-instance guard.
class tZN_Application {
public:
    static constexpr uint32_t kNotifyIconCallbackMessage = 1124;

    // Reads the switches from the host's command line.
    tZN_Application();
    // aArguments: the command line, the program first.
    explicit tZN_Application(const std::vector<std::string>& aArguments);
    // Drains the application log.
    ~tZN_Application();
    tZN_Application(const tZN_Application&) = delete;
    tZN_Application& operator=(const tZN_Application&) = delete;

    tZN_Setup& Setup() { return fSetup; }
    tZN_Wait& Wait() { return fWait; }
    tZN_ApplicationInfo& Info() { return fInfo; }
    const tZN_ApplicationInfo& Info() const { return fInfo; }
    const tZN_NotifyIconData& IconData() const { return fIconData; }
    bool NotifyIcon() const { return fNotifyIcon; }
    bool HideOnMinimize() const { return fHideOnMinimize; }
    void SetHideOnMinimize(bool aValue) { fHideOnMinimize = aValue; }
    std::string LastError() const;
    bool IsBatch() const { return fIsBatch; }
    bool IsDebug() const { return fIsDebug; }
    bool IsTest() const { return fIsTest; }
    bool SingleInstance() const { return fSingleInstance; }
    // Turning it on takes the lock named after the executable; when another
    // process holds it the error is shown and termination requested.
    void SetSingleInstance(bool aValue);
    const std::string& DefaultLanguage() const { return fDefaultLanguage; }
    void SetDefaultLanguage(const std::string& aValue) { fDefaultLanguage = aValue; }
    const std::string& Language() const { return fLanguage; }
    void SetLanguage(const std::string& aValue) { fLanguage = aValue; }

    // Writes to the application log; an error also becomes LastError.
    void Log(tZN_MessageType aEntryType, const std::string& aMessage);
    std::string GetLogDirectory() const;
    std::string GetLogFileName() const;
    // A relative folder is taken inside LogFiles of the executable's folder.
    void ChangeLogDirectory(const std::string& aNewDir);
    void ChangeLogFilename(const std::string& aNewFileName);

    // Catalogue text for language + "." + id, else id + "." + default
    // language, else the id itself; then formatted with aValues.
    std::string GetMessage(const std::string& aMessageId) const;
    std::string GetMessage(const std::string& aMessageId, const std::vector<std::string>& aValues) const;
    // Adds the lines "key:value[:...]" of a catalogue; a repeated key raises.
    void LoadMessages(std::string_view aCatalogue);

    // Kind 0 information, 1 error. Without a screen to show it on, the text
    // goes to the application log as an error line, as in batch mode.
    void ShowAppMessage(int aKind, const std::string& aText);
    // An error that reached the top of the application.
    void HandleException(const std::exception& aError);
    // Records that the host was asked to end the application.
    void Terminate();
    bool TerminateRequested() const { return fTerminateRequested; }

    void CreateNotifyIcon();
    void DeleteNotifyIcon();

    // Stop-watches, nested: the last started is the first stopped. Elapsed
    // milliseconds are counted within the day (negative over midnight).
    void StartTimer();
    int64_t StopTimer();
    int64_t GetTimerValue() const;
    size_t GetTimerCount() const { return fTimers.size(); }

private:
    tZN_Setup fSetup;
    tZN_Wait fWait;
    tZN_NotifyIconData fIconData;
    bool fNotifyIcon = false;
    bool fHideOnMinimize = false;
    std::unique_ptr<tZN_LogWriter> fLogger;
    mutable std::mutex fLastErrorLock;
    std::string fLastError;
    bool fIsBatch = false;
    bool fIsDebug = false;
    bool fIsTest = false;
    bool fSingleInstance = false;
    std::unique_ptr<NamedMutex> fSingleInstanceMutexHandle;
    std::string fDefaultLanguage;
    std::string fLanguage;
    std::map<std::string, std::string> fMessages;
    tZN_ApplicationInfo fInfo;
    std::stack<TDateTime> fTimers;
    std::atomic<bool> fTerminateRequested{false};
};

// The application object of the library, created on first use and
// destroyed when the library is unloaded.
tZN_Application& Application();

// The text the driver's VERSION reports: "Version " + version + " - " +
// release date as a regional short date.
std::string DriverVersionText();

// Shown through the library's application object.
void ShowAppMessage(int aKind, const std::string& aText);

// The first command-line argument (program excluded) that, ignoring case,
// equals aName or starts with aName followed by ":" or "=": the whole
// argument when aWholeArgument, otherwise the text after the separator.
// Empty when none matches.
std::string GetParamValue(const std::string& aName, bool aWholeArgument = false);
std::string GetParamValue(const std::vector<std::string>& aArguments, const std::string& aName,
                          bool aWholeArgument = false);

// The host executable's folder with a trailing "/", and its file name
// without extension.
std::string GetExePath();
std::string GetExeName();

}  // namespace zn
