// The exported functions. Each runs one request object, which holds its
// device for the call; nothing raised inside may leave them.

#include "driver/driver_registry.h"
#include "driver/fiscal_printer_wrapper.h"
#include "platform/bstr.h"
#include "znrp/znrp.h"

namespace zn {

namespace {

// A result delivered to a NULL pointer is freed instead.
void Deliver(BSTR* aTarget, BSTR aValue) {
    if (aTarget != nullptr) {
        *aTarget = aValue;
    } else {
        SysFreeString(aValue);
    }
}

template <typename TWrapper>
int16_t RunExport(BSTR aXml, BSTR* aOutput, BSTR* aErrorMessage) noexcept {
    // The caller's previous values are overwritten, never released.
    if (aOutput != nullptr) *aOutput = nullptr;
    if (aErrorMessage != nullptr) *aErrorMessage = nullptr;
    try {
        TWrapper wrapper;
        wrapper.Process(BstrToUtf8(aXml));
        BSTR output = nullptr;
        BSTR errorMessage = nullptr;
        int16_t result = -1;
        wrapper.Format(output, errorMessage, result);
        Deliver(aOutput, output);
        Deliver(aErrorMessage, errorMessage);
        return result;
    } catch (...) {
        // Process keeps its own errors; this is a request that could not even
        // be copied, built or formatted (out of memory).
        if (aErrorMessage != nullptr) {
            try {
                *aErrorMessage = Utf8ToBstr(CurrentExceptionMessage());
            } catch (...) {
                *aErrorMessage = nullptr;
            }
        }
        return -1;
    }
}

}  // namespace

}  // namespace zn

extern "C" {

#define ZN_DEFINE_EXPORT(NAME)                                                         \
    ZN_DECLARE_EXPORT(NAME) {                                                          \
        return zn::RunExport<zn::kFiscalPrinterWrapper_##NAME>(aXml, aOutput, aErrorMessage); \
    }

ZN_DEFINE_EXPORT(PRINTFR)
ZN_DEFINE_EXPORT(REPRINTFR)
ZN_DEFINE_EXPORT(PRINTXR)
ZN_DEFINE_EXPORT(PRINTZR)
ZN_DEFINE_EXPORT(PRINTNFR)
ZN_DEFINE_EXPORT(DISPLAY)
ZN_DEFINE_EXPORT(OPENDR)
ZN_DEFINE_EXPORT(GETDRSTATUS)
ZN_DEFINE_EXPORT(GETSTATUS)
ZN_DEFINE_EXPORT(SET)
ZN_DEFINE_EXPORT(SETDATETIME)
ZN_DEFINE_EXPORT(OPEN)
ZN_DEFINE_EXPORT(CLOSE)
ZN_DEFINE_EXPORT(EJREPORT)
ZN_DEFINE_EXPORT(GETVATTABLE)
ZN_DEFINE_EXPORT(SETVATTABLE)
ZN_DEFINE_EXPORT(GETDEPTTABLE)
ZN_DEFINE_EXPORT(SETDEPTTABLE)
ZN_DEFINE_EXPORT(PAY)
ZN_DEFINE_EXPORT(GETLOTTERYRCPTSTATUS)
ZN_DEFINE_EXPORT(GETEJFILES)

#undef ZN_DEFINE_EXPORT

// aXml is the driver name. Always 0; *aErrorMessage is never set.
ZN_DECLARE_EXPORT(VERSION) {
    if (aOutput != nullptr) *aOutput = nullptr;
    if (aErrorMessage != nullptr) *aErrorMessage = nullptr;
    if (aOutput == nullptr) return 0;
    try {
        const zn::DeviceClass* deviceClass = zn::FindDriverClass(zn::BstrToUtf8(aXml));
        if (deviceClass != nullptr) *aOutput = zn::Utf8ToBstr(deviceClass->driverVersion());
    } catch (...) {
        *aOutput = nullptr;
    }
    return 0;
}

}  // extern "C"
