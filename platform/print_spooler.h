#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "types/bitmap.h"

namespace zn {

// Printable area of a printer's page in device pixels.
struct znPrinterPage {
    int32_t Width = 0;
    int32_t Height = 0;
    // Unprintable margins to the left and on top.
    int32_t OffsetX = 0;
    int32_t OffsetY = 0;
    // Dots per inch.
    int32_t Dpi = 0;
};

// The system's print spooler. Every job call submits one complete job and
// answers false with the spooler's own error text in aError when the
// spooler did not take it.

// aBytes unchanged, as a raw document titled aDocumentName.
bool SpoolRawJob(const std::string& aPrinter, const std::string& aDocumentName, std::string_view aBytes,
                 std::string& aError);

// aPageImage covers exactly the printable area of the printer's default page
// at aPage.Dpi; it is printed there unscaled, titled aTitle.
bool SpoolPageImageJob(const std::string& aPrinter, const std::string& aTitle, const znPrinterPage& aPage,
                       const znBitmap& aPageImage, std::string& aError);

// The printers the spooler serves. Raises when the spooler cannot be asked.
std::vector<std::string> SpoolerPrinterNames();

// The printable area of the printer's default page at its default
// resolution; what the printer does not tell is taken from an A4 page
// without margins at 300 dpi.
znPrinterPage SpoolerPrinterPage(const std::string& aPrinter);

}  // namespace zn
