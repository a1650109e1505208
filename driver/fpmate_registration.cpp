/*
 * Registers the EPSFPXML printer class under its driver name during static initialization, with a
 * factory that builds it from the request handler and the class's version getter.
 */
#include <memory>

#include "driver/driver_registry.h"
#include "fpmate/fiscal_printer_epsfpxml.h"

namespace zn {

namespace {

const bool kRegistered = [] {
    RegisterDriverClass("ZNRP_EPSFPXML_20",
                        DeviceClass{[](kReceiptPrinterHandler& aHandler) -> std::unique_ptr<kFiscalPrinterDevice> {
                                        return std::make_unique<kFiscalPrinter_EPSFPXML>(aHandler);
                                    },
                                    &kFiscalPrinterDevice::GetDriverVersion});
    return true;
}();

}  // namespace

}  // namespace zn
