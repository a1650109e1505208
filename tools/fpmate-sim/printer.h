#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "tools/fpmate-sim/printer_core.h"
#include "tools/fpmate-sim/soap.h"

namespace fpmate {

struct PrinterConfig {
    std::optional<std::string> serial;  // replaces the saved one when given
    std::optional<FiscalMode> mode;     // likewise
    std::string stateDir;               // empty: nothing survives a restart
    std::string paperFile;              // empty: <stateDir>/paper.txt, or memory only
    std::function<void(const std::string&)> log;
};

// The virtual printer: its state behind one lock, the request dispatch by
// root element, and the saving of the state after every change.
class Printer {
public:
    // Raises SimError when the configuration or the saved state is unusable.
    explicit Printer(PrinterConfig aConfig);

    // Serves one request and returns the answer envelope.
    std::string Handle(const SoapRequest& aRequest);
    // An answer refusing the request with that status, as the printer would.
    std::string RefusalAnswer(int aStatus, const std::string& aCode);

    template <typename F>
    auto Locked(F&& aFunction) {
        std::lock_guard<std::mutex> lock(fMutex);
        return aFunction(fCore);
    }

    // Saves the state when it changed; the caller holds the lock (inside Locked).
    // Raises SimError when it cannot, with the state back as last saved.
    void SaveLocked();

private:
    // The answer of one request, before the state is saved.
    Answer Run(const SoapRequest& aRequest);
    void Log(const std::string& aMessage) const;

    std::mutex fMutex;
    PrinterCore fCore;
    std::string fStateFile;
    std::string fSavedState;  // the text last written to fStateFile
};

// Raises SimError unless the serial number is 11 printable ASCII characters.
void ValidateSerial(const std::string& aSerial);

}  // namespace fpmate
