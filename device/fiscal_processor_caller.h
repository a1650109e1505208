#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "types/datetime.h"
#include "znrp/znrp_plugins.h"

namespace zn {

class kFiscalPrinterDevice;
class tZN_DynamicLibrary;
struct znFiscalCounters;

// The external receipt processor library named by the "Processor"
// parameter: it rewrites receipt requests, computes the X and Z report
// counters and may supply status values. Every entry point is optional.
class kFiscalProcessorCaller {
public:
    // Active when aName is not empty; nothing is loaded before Init.
    explicit kFiscalProcessorCaller(const std::string& aName);
    ~kFiscalProcessorCaller();
    kFiscalProcessorCaller(const kFiscalProcessorCaller&) = delete;
    kFiscalProcessorCaller& operator=(const kFiscalProcessorCaller&) = delete;

    // Loads the library and binds the entry points it exports; raises
    // "Unable to load library ..." when it cannot be loaded.
    void Init();

    // True without an OPEN entry point.
    bool OpenProcessor(const std::string& aXml);
    // aOutXml := the returned request, also when the call failed; true
    // (aOutXml unchanged) without the entry point.
    bool ProcessReceipt(const std::string& aInXml, std::string& aOutXml);
    // The counters and report text into aCounters; false without the entry
    // point. A malformed answer raises.
    bool ProcessXReport(const std::string& aInXml, znFiscalCounters& aCounters);
    bool ProcessZReport(const std::string& aInXml, znFiscalCounters& aCounters);
    // On success the six values from the answer, absent ones as false, 0 or
    // empty text; nothing changes without the entry point or on failure.
    bool ProcessGetStatus(const std::string& aInXml, bool& aDayOpened, TDateTime& aDateTime, bool& aTrainingMode,
                          std::string& aFirmwareVersion, std::string& aSerialNumber, std::string& aFiscalMode);
    // The report text as a non-fiscal document: the first line bold, double
    // size and centred. Always true.
    bool PrintReport(const std::string& aText, kFiscalPrinterDevice& aPrinter);

    std::string fName;
    // Error text of the last entry point that returned one.
    std::string fErrorMessage;
    bool fActive = false;
    std::unique_ptr<tZN_DynamicLibrary> fDLLHandle;
    znFP_ProcessReceipt fProcessReceipt = nullptr;
    znFP_OpenProcessor fOpenProcessor = nullptr;
    znFP_ProcessXZReport fProcessXReport = nullptr;
    znFP_ProcessXZReport fProcessZReport = nullptr;
    znFP_ProcessGetStatus fProcessGetStatus = nullptr;
    int32_t fProcessorHandle = 0;

private:
    bool ProcessReport(znFP_ProcessXZReport aEntryPoint, const std::string& aInXml, znFiscalCounters& aCounters);
};

}  // namespace zn
