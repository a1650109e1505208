#include "platform/print_spooler.h"

#include "types/error.h"

namespace zn {

namespace {

constexpr const char* kNotAvailable = "The print spooler is not available in this build for Windows";

}  // namespace

bool SpoolRawJob(const std::string&, const std::string&, std::string_view, std::string& aError) {
    aError = kNotAvailable;
    return false;
}

bool SpoolPageImageJob(const std::string&, const std::string&, const znPrinterPage&, const znBitmap&,
                       std::string& aError) {
    aError = kNotAvailable;
    return false;
}

std::vector<std::string> SpoolerPrinterNames() { throw Error(std::string("Print spooler: ") + kNotAvailable); }

// An A4 page without margins at 300 dpi, as for a printer that tells nothing.
znPrinterPage SpoolerPrinterPage(const std::string&) { return {2480, 3508, 0, 0, 300}; }

}  // namespace zn
