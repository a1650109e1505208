/*
 * Runs one exported request and turns its outcome into the texts and code the export returns.
 * Process clears the result, parses the request XML into the handler, and takes a lease on the
 * device. The lease comes either from the request's handle or, when the operation allows it and no
 * handle was given, from a device newly built by the driver class and registered. It then calls
 * the operation's device member into a fresh result and records any exception as ErrorText instead
 * of raising it. Format converts that result into two BSTRs and -1 or 0. Each export is a subclass
 * giving its traits and device member; OPEN and CLOSE override the hooks Process calls after the
 * operation, on an error and before deciding whether a newly created device stays registered.
 */
#include "driver/fiscal_printer_wrapper.h"

#include <new>
#include <utility>

#include "types/error.h"
#include "types/unicode.h"
#include "device/fiscal_printer_device.h"
#include "driver/device_registry.h"
#include "driver/driver_registry.h"
#include "driver/result_format.h"
#include "io/io_handler.h"
#include "platform/bstr.h"

namespace zn {

// Must run inside a catch handler, since the bare throw rethrows the exception being handled.
// zn::Error keeps its own text, bad_alloc gets a fixed text, other standard exceptions are
// prefixed, and anything else gets a generic text.
std::string CurrentExceptionMessage() {
    try {
        throw;
    } catch (const Error& e) {
        return e.what();
    } catch (const std::bad_alloc&) {
        return "Out of memory";
    } catch (const std::exception& e) {
        return std::string("Unexpected error: ") + e.what();
    } catch (...) {
        return "Unexpected error";
    }
}

// Each wrapper owns its own handler, so every export call parses into a fresh one.
kFiscalPrinterWrapper::kFiscalPrinterWrapper() : fHandler(std::make_unique<kReceiptPrinterHandler>()) {}

kFiscalPrinterWrapper::~kFiscalPrinterWrapper() = default;

DeviceLease kFiscalPrinterWrapper::GetDevice(bool aCreate) {
    const int32_t handle = fHandler->fDeviceHandle;
    // A positive handle never leads to a new device: if it was closed or never issued, the call
    // fails even when aCreate is set.
    if (handle > 0) {
        DeviceLease lease = DeviceRegistry::Acquire(handle);
        if (!lease) throw Error("Printer Handle not found");
        lease.Device().fIOHandler->ResetCustomError();
        return lease;
    }
    // A handle of 0 or below means the request named no open device.
    if (!aCreate) throw Error("Fiscal Printer has not previously opened");
    const DeviceClass* deviceClass = FindDriverClass(fHandler->fDriver);
    if (deviceClass == nullptr) throw Error("Fiscal Printer Driver [" + fHandler->fDriver + "] not registered.");
    // The new device gets the next handle and comes back already locked, so no other call can use
    // it before this one ends.
    return DeviceRegistry::Add(deviceClass->create(*fHandler));
}

template <typename TResult>
kFiscalPrinterWrapperOf<TResult>::kFiscalPrinterWrapperOf(const znWrapperTraits& aTraits, Operation aOperation)
    : fTraits(aTraits), fOperation(aOperation) {}

template <typename TResult>
void kFiscalPrinterWrapperOf<TResult>::ResetResult() {
    // Lets a wrapper that runs Process again start from an empty answer.
    fResult = TResult{};
}

template <typename TResult>
void kFiscalPrinterWrapperOf<TResult>::Format(BSTR& aOutput, BSTR& aErrorMessage, int16_t& aResult) {
    // Both texts first, so that nothing is allocated when a conversion fails.
    const std::u16string output = Utf8ToUtf16(FormatFragment(fResult));
    const std::u16string errorText = Utf8ToUtf16(fResult.ErrorText);
    aOutput = Utf16ToBstr(output);
    aErrorMessage = Utf16ToBstr(errorText);
    // Only the Error flag decides the code: 0 whenever it is clear, even if ErrorText is not
    // empty.
    aResult = fResult.Error ? -1 : 0;
}

template <typename TResult>
void kFiscalPrinterWrapperOf<TResult>::Process(std::string aXml) {
    ResetResult();
    // Declared first, so that the device stays held until the call is done.
    DeviceLease lease;
    kFiscalPrinterDevice* device = nullptr;
    // True only when this call built the device; such a device is unregistered at the end unless
    // AnswerCarriesHandle confirms the host received its handle.
    bool created = false;
    try {
        // A parse failure reaches the catch with device still null, so the answer gets only
        // ErrorText and no log file name.
        fHandler->Deserialize(aXml, fTraits.documents);
        // Computed before GetDevice, because the handler's handle is what tells whether GetDevice
        // will create a device.
        created = fTraits.createDevice && fHandler->fDeviceHandle <= 0;
        lease = GetDevice(fTraits.createDevice);
        device = &lease.Device();
        // The text is moved, so aXml is empty from here on.
        if (fTraits.keepRequestText) device->fXmlString = std::move(aXml);
        // The operation fills a local result that replaces fResult only on success; if it throws,
        // fResult keeps its reset values plus the fields set in the catch.
        TResult result;
        (device->*fOperation)(*fHandler, result);
        fResult = std::move(result);
        AfterOperation(*device);
    } catch (...) {
        const std::string message = CurrentExceptionMessage();
        // The device is null when parsing or GetDevice failed, so there is no device log to name.
        if (device != nullptr) {
            ErrorCaught(*device, message);
            fResult.LogFileName = device->fIOHandler->GetLogFileName();
        }
        fResult.ErrorText = message;
    }
    // A device whose handle the host never got can be neither used nor
    // closed; kept, it would hold its log thread and connection all day.
    if (created && device != nullptr && !AnswerCarriesHandle(*device)) DeviceRegistry::Destroy(device->fHandle);
}

// The three hooks do nothing in the base template; OPEN and CLOSE override them.
template <typename TResult>
void kFiscalPrinterWrapperOf<TResult>::AfterOperation(kFiscalPrinterDevice&) {}

template <typename TResult>
void kFiscalPrinterWrapperOf<TResult>::ErrorCaught(kFiscalPrinterDevice&, const std::string&) {}

// Returning false makes Process unregister any device it created for an operation that does not
// override this, so that device lasts only for the call.
template <typename TResult>
bool kFiscalPrinterWrapperOf<TResult>::AnswerCarriesHandle(const kFiscalPrinterDevice&) const {
    return false;
}

// Each export gives the document kinds its request may carry, the two flags of znWrapperTraits and
// the device member Process calls.
kFiscalPrinterWrapper_PRINTFR::kFiscalPrinterWrapper_PRINTFR()
    : kFiscalPrinterWrapperOf({{dt_Receipt}, false, true}, &kFiscalPrinterDevice::Pub_PrintReceipt) {}

kFiscalPrinterWrapper_REPRINTFR::kFiscalPrinterWrapper_REPRINTFR()
    : kFiscalPrinterWrapperOf({{dt_ReceiptReference}, false, false}, &kFiscalPrinterDevice::Pub_RePrintReceipt) {}

kFiscalPrinterWrapper_PRINTXR::kFiscalPrinterWrapper_PRINTXR()
    : kFiscalPrinterWrapperOf({{dt_XReport}, false, true}, &kFiscalPrinterDevice::Pub_PrintXReport) {}

kFiscalPrinterWrapper_PRINTZR::kFiscalPrinterWrapper_PRINTZR()
    : kFiscalPrinterWrapperOf({{dt_ZReport}, false, true}, &kFiscalPrinterDevice::Pub_PrintZReport) {}

kFiscalPrinterWrapper_PRINTNFR::kFiscalPrinterWrapper_PRINTNFR()
    : kFiscalPrinterWrapperOf({{dt_NFReceipt}, false, false}, &kFiscalPrinterDevice::Pub_PrintNFReceipt) {}

kFiscalPrinterWrapper_DISPLAY::kFiscalPrinterWrapper_DISPLAY()
    : kFiscalPrinterWrapperOf({{dt_Display}, false, false}, &kFiscalPrinterDevice::Pub_WriteDisplay) {}

kFiscalPrinterWrapper_OPENDR::kFiscalPrinterWrapper_OPENDR()
    : kFiscalPrinterWrapperOf({{dt_Drawer}, false, false}, &kFiscalPrinterDevice::Pub_OpenDrawer) {}

kFiscalPrinterWrapper_GETDRSTATUS::kFiscalPrinterWrapper_GETDRSTATUS()
    : kFiscalPrinterWrapperOf({{dt_Drawer}, false, false}, &kFiscalPrinterDevice::Pub_GetDrawerStatus) {}

kFiscalPrinterWrapper_GETSTATUS::kFiscalPrinterWrapper_GETSTATUS()
    : kFiscalPrinterWrapperOf({{}, false, true}, &kFiscalPrinterDevice::Pub_GetStatus) {}

kFiscalPrinterWrapper_SET::kFiscalPrinterWrapper_SET()
    : kFiscalPrinterWrapperOf({{}, false, false}, &kFiscalPrinterDevice::Pub_Set) {}

kFiscalPrinterWrapper_SETDATETIME::kFiscalPrinterWrapper_SETDATETIME()
    : kFiscalPrinterWrapperOf({{}, false, false}, &kFiscalPrinterDevice::Pub_SetDateTime) {}

kFiscalPrinterWrapper_OPEN::kFiscalPrinterWrapper_OPEN()
    : kFiscalPrinterWrapperOf({{}, true, true}, &kFiscalPrinterDevice::Pub_Open) {}

kFiscalPrinterWrapper_CLOSE::kFiscalPrinterWrapper_CLOSE()
    : kFiscalPrinterWrapperOf({{}, false, false}, &kFiscalPrinterDevice::Pub_Close) {}

kFiscalPrinterWrapper_EJREPORT::kFiscalPrinterWrapper_EJREPORT()
    : kFiscalPrinterWrapperOf({{dt_EJReport}, false, false}, &kFiscalPrinterDevice::Pub_EJReport) {}

kFiscalPrinterWrapper_GETVATTABLE::kFiscalPrinterWrapper_GETVATTABLE()
    : kFiscalPrinterWrapperOf({{}, false, false}, &kFiscalPrinterDevice::Pub_GetVatTable) {}

kFiscalPrinterWrapper_SETVATTABLE::kFiscalPrinterWrapper_SETVATTABLE()
    : kFiscalPrinterWrapperOf({{dt_VatTable}, false, false}, &kFiscalPrinterDevice::Pub_SetVatTable) {}

kFiscalPrinterWrapper_GETDEPTTABLE::kFiscalPrinterWrapper_GETDEPTTABLE()
    : kFiscalPrinterWrapperOf({{}, false, false}, &kFiscalPrinterDevice::Pub_GetDeptTable) {}

kFiscalPrinterWrapper_SETDEPTTABLE::kFiscalPrinterWrapper_SETDEPTTABLE()
    : kFiscalPrinterWrapperOf({{dt_DeptTable}, false, false}, &kFiscalPrinterDevice::Pub_SetDeptTable) {}

kFiscalPrinterWrapper_PAY::kFiscalPrinterWrapper_PAY()
    : kFiscalPrinterWrapperOf({{dt_Pay}, true, false}, &kFiscalPrinterDevice::Pub_Pay) {}

kFiscalPrinterWrapper_GETLOTTERYRCPTSTATUS::kFiscalPrinterWrapper_GETLOTTERYRCPTSTATUS()
    : kFiscalPrinterWrapperOf({{dt_ReceiptReference}, false, false},
                              &kFiscalPrinterDevice::Pub_GetLotteryReceiptStatus) {}

kFiscalPrinterWrapper_GETEJFILES::kFiscalPrinterWrapper_GETEJFILES()
    : kFiscalPrinterWrapperOf({{dt_EJFilesRequest}, false, false}, &kFiscalPrinterDevice::Pub_GetEJFiles) {}

// Runs only when the operation reported no error. Putting the handle into the answer is what keeps
// a new device registered. If Init, the status read or the VAT table read throws, the answer still
// holds the handle while ErrorText reports the failure. The status and VAT results are discarded.
void kFiscalPrinterWrapper_OPEN::AfterOperation(kFiscalPrinterDevice& aDevice) {
    // An operation that reports an error leaves Handle unset here, so AnswerCarriesHandle fails
    // and Process unregisters the device it just created.
    if (fResult.Error) return;
    fResult.Handle = aDevice.fHandle;
    aDevice.Init();
    _int_GETSTATUS_result status;
    aDevice.Pub_GetStatus(*fHandler, status);
    _int_GETVATTABLE_result vatTable;
    aDevice.Pub_GetVatTable(*fHandler, vatTable);
}

// Writes the failure to the device's log at error level before Process copies the log file name
// into the answer.
void kFiscalPrinterWrapper_OPEN::ErrorCaught(kFiscalPrinterDevice& aDevice, const std::string& aMessage) {
    aDevice.fIOHandler->Debug(aMessage, let_error);
}

// For example, a device given handle 5 stays registered only when the answer's Handle is also 5.
bool kFiscalPrinterWrapper_OPEN::AnswerCarriesHandle(const kFiscalPrinterDevice& aDevice) const {
    return fResult.Handle == aDevice.fHandle;
}

// The device is unregistered now, but it is destroyed only when the lease Process still holds
// ends.
void kFiscalPrinterWrapper_CLOSE::AfterOperation(kFiscalPrinterDevice& aDevice) {
    DeviceRegistry::Destroy(aDevice.fHandle);
}

// Explicit instantiations are needed because the template's members are defined only in this file;
// there is one for each result type the exports use.
template class kFiscalPrinterWrapperOf<_int_PRINTFR_result>;
template class kFiscalPrinterWrapperOf<_int_REPRINTFR_result>;
template class kFiscalPrinterWrapperOf<_int_PRINTXR_result>;
template class kFiscalPrinterWrapperOf<_int_PRINTZR_result>;
template class kFiscalPrinterWrapperOf<_int_PRINTNFR_result>;
template class kFiscalPrinterWrapperOf<_int_DISPLAY_result>;
template class kFiscalPrinterWrapperOf<_int_OPENDR_result>;
template class kFiscalPrinterWrapperOf<_int_GETDRSTATUS_result>;
template class kFiscalPrinterWrapperOf<_int_GETSTATUS_result>;
template class kFiscalPrinterWrapperOf<_int_SET_result>;
template class kFiscalPrinterWrapperOf<_int_SETDATETIME_result>;
template class kFiscalPrinterWrapperOf<_int_OPEN_result>;
template class kFiscalPrinterWrapperOf<_int_CLOSE_result>;
template class kFiscalPrinterWrapperOf<_int_EJREPORT_result>;
template class kFiscalPrinterWrapperOf<_int_GETVATTABLE_result>;
template class kFiscalPrinterWrapperOf<_int_SETVATTABLE_result>;
template class kFiscalPrinterWrapperOf<_int_GETDEPTTABLE_result>;
template class kFiscalPrinterWrapperOf<_int_SETDEPTTABLE_result>;
template class kFiscalPrinterWrapperOf<_int_PAY_result>;
template class kFiscalPrinterWrapperOf<_int_GETLOTTERYRCPTSTATUS_result>;
template class kFiscalPrinterWrapperOf<_int_GETEJFILES_result>;

}  // namespace zn
