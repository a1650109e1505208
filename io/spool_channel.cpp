/*
 * Implements the spooler channel, registered for the Spool connection kind at static
 * initialisation. Write chooses by OutputType: raw text is encoded in the channel's code page and
 * sent as one raw job, while Normal ignores the message and prints Bitmap. For that, the printer
 * name is matched against the spooler's printer list, and the image is placed with
 * ComputeSpoolLayout and drawn with RenderSpoolPage. A job the spooler refuses leaves its text in
 * fErrorMessage and answers false; a missing image or printer raises.
 */
#include "io/spool_channel.h"

#include <algorithm>
#include <utility>

#include "types/error.h"
#include "types/ascii_case.h"
#include "io/channel_kinds.h"
#include "io/connection.h"
#include "io/spool_layout.h"
#include "platform/code_page.h"
#include "platform/print_spooler.h"

namespace zn {

namespace {

// Document names the spooler shows for raw jobs and for image jobs respectively.
const char* const kRawDocumentName = "QBX Receipt";
const char* const kImageDocumentName = "Tillbox Spool Output";

[[maybe_unused]] const bool kRegistered = [] {
    RegisterChannelKind(znConnectionType::Spool,
                        [](const kConnection& aConnection, const std::string& aDirectory, const std::string& aFileName) {
                            return std::make_unique<kIOHandler_Spool>(&aConnection, aDirectory, aFileName);
                        });
    return true;
}();

}  // namespace

// The printer name is copied once here, so later changes go through SetPrinterName; a null
// connection leaves it empty.
kIOHandler_Spool::kIOHandler_Spool(const kConnection* aConnection, const std::string& aDirectory,
                                   const std::string& aFileName)
    : kIOHandler(aConnection, aDirectory, aFileName),
      fPrinterName(aConnection != nullptr ? aConnection->PrinterName() : std::string()) {}

bool kIOHandler_Spool::Write(const std::string& aMessage) {
    return fOutputType == znSpoolOutputType::Normal ? WriteNormal() : WriteRaw(aMessage);
}

std::string kIOHandler_Spool::ReadAll() { throw Error("ReadAll Unsupported"); }

bool kIOHandler_Spool::InputBufferContainsData() { throw Error("InputBufferContainsData Unsupported"); }

bool kIOHandler_Spool::WriteBytes(const std::vector<uint8_t>& aBytes) {
    return SpoolRaw(std::string_view(reinterpret_cast<const char*>(aBytes.data()), aBytes.size()));
}

bool kIOHandler_Spool::WriteRaw(const std::string& aMessage) {
    // A negative code page is raised to 0 before encoding, e.g. -1 encodes as 0.
    return SpoolRaw(EncodeCodePage(aMessage, std::max(fCodePage, 0)));
}

bool kIOHandler_Spool::SpoolRaw(std::string_view aBytes) {
    // CUPS refuses a job without data; nothing to print has printed.
    if (aBytes.empty()) {
        return true;
    }
    // failure is filled only when the job is refused; on success fErrorMessage keeps whatever it
    // held before.
    std::string failure;
    if (SpoolRawJob(fPrinterName, kRawDocumentName, aBytes, failure)) {
        return true;
    }
    fErrorMessage = std::move(failure);
    return false;
}

// The name match ignores ASCII case, and the job goes to the spooler's own spelling: "receipt"
// finds and prints to "Receipt".
bool kIOHandler_Spool::WriteNormal() {
    if (fBitmap.Empty()) {
        throw Error("kIOHandler_Spool.WriteNormal: no image to print");
    }
    const std::vector<std::string> printers = SpoolerPrinterNames();
    const std::string wanted = AsciiLowerCase(fPrinterName);
    const auto printer = std::ranges::find_if(
        printers, [&](const std::string& aName) { return AsciiLowerCase(aName) == wanted; });
    if (printer == printers.end()) {
        throw Error("kIOHandler_Spool.WriteNormal: Printer " + fPrinterName + " not found");
    }
    // The page's size, resolution and offsets drive both the layout and the rendering, so both use
    // the same geometry.
    const znPrinterPage page = SpoolerPrinterPage(*printer);
    const znSpoolLayout layout = ComputeSpoolLayout(page, fBitmap.Width, fBitmap.Height);
    std::string failure;
    if (SpoolPageImageJob(*printer, kImageDocumentName, page, RenderSpoolPage(page, layout, fBitmap), failure)) {
        return true;
    }
    fErrorMessage = std::move(failure);
    return false;
}

}  // namespace zn
