/*
 * Talks to CUPS to submit print jobs, list printers and read a printer's page. Both job kinds go
 * through SubmitJob, which creates a job, streams a single document into it and finishes it. A job
 * that fails at any step is cancelled. JobOptions owns the option array passed when the job is
 * created. SpoolerPrinterPage reads the default media and resolution through NamedDest, falling
 * back to A4 at 300 dpi, and turns hundredths of a millimetre into device pixels.
 */
#include "platform/print_spooler.h"

#include <cups/cups.h>

#include <cmath>
#include <utility>

#include "base/error.h"
#include "base/jpeg_encoder.h"

namespace zn {

namespace {

// Printers print photographs of text: a high quality keeps the edges clean.
constexpr int kPrintJpegQuality = 92;

std::string LastCupsError() {
    const char* text = cupsLastErrorString();
    // CUPS may return null here, which becomes an empty text.
    return text != nullptr ? text : std::string();
}

// IPP success statuses run up to IPP_STATUS_OK_CONFLICTING; any higher status is an error.
bool CupsFailed() { return cupsLastError() > IPP_STATUS_OK_CONFLICTING; }

class JobOptions {
public:
    JobOptions() = default;
    // Frees the array built by cupsAddOption; copying is deleted so it is freed only once.
    ~JobOptions() { cupsFreeOptions(fCount, fOptions); }
    JobOptions(const JobOptions&) = delete;
    JobOptions& operator=(const JobOptions&) = delete;

    void Add(const std::string& aName, const std::string& aValue) {
        // cupsAddOption may reallocate the array and returns the new count; adding a name that is
        // already present replaces its value.
        fCount = cupsAddOption(aName.c_str(), aValue.c_str(), fCount, &fOptions);
    }
    int Count() const { return fCount; }
    cups_option_t* Options() const { return fOptions; }

private:
    int fCount = 0;
    cups_option_t* fOptions = nullptr;
};

// One job with one document. A job the spooler did not take whole is
// cancelled, so that no half job waits in the queue.
bool SubmitJob(const std::string& aPrinter, const std::string& aTitle, const char* aFormat,
               const JobOptions& aOptions, std::string_view aData, std::string& aError) {
    // A job number of 0 means the job was not created and there is nothing to cancel.
    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, aPrinter.c_str(), aTitle.c_str(), aOptions.Count(),
                                  aOptions.Options());
    if (job == 0) {
        aError = LastCupsError();
        return false;
    }
    bool sent = false;
    // The final 1 marks this as the job's last document; HTTP_STATUS_CONTINUE means CUPS is ready
    // for its data.
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, aPrinter.c_str(), job, aTitle.c_str(), aFormat, 1) ==
        HTTP_STATUS_CONTINUE) {
        sent = cupsWriteRequestData(CUPS_HTTP_DEFAULT, aData.data(), aData.size()) == HTTP_STATUS_CONTINUE;
        // The write failure's text is taken before cupsFinishDocument can overwrite the last
        // error. A finish failure replaces it only when the write had succeeded, so the first
        // failure is reported.
        std::string failure = sent ? std::string() : LastCupsError();
        if (cupsFinishDocument(CUPS_HTTP_DEFAULT, aPrinter.c_str()) > IPP_STATUS_OK_CONFLICTING && sent) {
            sent = false;
            failure = LastCupsError();
        }
        aError = std::move(failure);
    } else {
        aError = LastCupsError();
    }
    if (!sent) {
        // Cancels by job number without purging, so nothing partial is printed.
        cupsCancelJob2(CUPS_HTTP_DEFAULT, aPrinter.c_str(), job, 0);
    }
    return sent;
}

int32_t HundredthsOfMmToPixels(int aLength, int32_t aDpi) {
    // Hundredths of a millimetre to pixels, 2540 per inch, with 64-bit intermediates and
    // truncation: 21000 at 300 dpi is 6300000 / 2540 = 2480.
    return static_cast<int32_t>(static_cast<int64_t>(aLength) * aDpi / 2540);
}

class NamedDest {
public:
    explicit NamedDest(const std::string& aName)
        : fDest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, aName.c_str(), nullptr)) {}
    ~NamedDest() {
        if (fInfo != nullptr) cupsFreeDestInfo(fInfo);
        if (fDest != nullptr) cupsFreeDests(1, fDest);
    }
    NamedDest(const NamedDest&) = delete;
    NamedDest& operator=(const NamedDest&) = delete;

    // The printer's capabilities and defaults; null when it cannot be asked.
    cups_dinfo_t* Info() {
        // Fetched on first use and kept, so repeated calls ask CUPS once.
        if (fInfo == nullptr && fDest != nullptr) fInfo = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, fDest);
        return fInfo;
    }
    cups_dest_t* Dest() const { return fDest; }

private:
    cups_dest_t* fDest;
    cups_dinfo_t* fInfo = nullptr;
};

}  // namespace

bool SpoolRawJob(const std::string& aPrinter, const std::string& aDocumentName, std::string_view aBytes,
                 std::string& aError) {
    return SubmitJob(aPrinter, aDocumentName, CUPS_FORMAT_RAW, JobOptions(), aBytes, aError);
}

bool SpoolPageImageJob(const std::string& aPrinter, const std::string& aTitle, const znPrinterPage& aPage,
                       const znBitmap& aPageImage, std::string& aError) {
    // The image is sent as a JPEG document.
    const std::vector<uint8_t> jpeg = EncodeJpeg(aPageImage, kPrintJpegQuality);
    // At the printer's own resolution the picture is exactly the printable
    // area; CUPS's image filters centre it there and must not rescale it.
    JobOptions options;
    options.Add("ppi", std::to_string(aPage.Dpi));
    options.Add("print-scaling", "none");
    return SubmitJob(aPrinter, aTitle, CUPS_FORMAT_JPEG, options,
                     std::string_view(reinterpret_cast<const char*>(jpeg.data()), jpeg.size()), aError);
}

std::vector<std::string> SpoolerPrinterNames() {
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        // Named instances are variants of the same queue; skipping them lists each printer once.
        if (dests[i].instance == nullptr) names.emplace_back(dests[i].name);
    }
    cupsFreeDests(count, dests);
    // No destinations may just mean none are configured, so this raises only when CUPS also
    // reports an error.
    if (count == 0 && CupsFailed()) {
        throw Error("Print spooler: " + LastCupsError());
    }
    return names;
}

znPrinterPage SpoolerPrinterPage(const std::string& aPrinter) {
    int32_t dpi = 300;
    cups_size_t size{};
    // A4 in hundredths of a millimetre with zero margins, used when the printer tells nothing.
    size.width = 21000;
    size.length = 29700;
    NamedDest dest(aPrinter);
    if (cups_dinfo_t* info = dest.Info()) {
        cups_size_t media{};
        // The flags are 0; a zero answer or a zero-sized medium keeps the A4 default.
        if (cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dest.Dest(), info, 0, &media) != 0 && media.width > 0 &&
            media.length > 0) {
            size = media;
        }
        ipp_attribute_t* resolution = cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest.Dest(), info, "printer-resolution");
        if (resolution != nullptr && ippGetValueTag(resolution) == IPP_TAG_RESOLUTION) {
            int vertical = 0;
            ipp_res_t units = IPP_RES_PER_INCH;
            const int horizontal = ippGetResolution(resolution, 0, &vertical, &units);
            const int32_t perInch =
                units == IPP_RES_PER_CM ? static_cast<int32_t>(std::lround(horizontal * 2.54)) : horizontal;
            if (perInch > 0) dpi = perInch;
        }
    }
    znPrinterPage page;
    page.Dpi = dpi;
    // Margins are taken out of the page size: A4 without margins at 300 dpi gives 2480 by 3507
    // pixels.
    page.Width = HundredthsOfMmToPixels(size.width - size.left - size.right, dpi);
    page.Height = HundredthsOfMmToPixels(size.length - size.top - size.bottom, dpi);
    page.OffsetX = HundredthsOfMmToPixels(size.left, dpi);
    page.OffsetY = HundredthsOfMmToPixels(size.top, dpi);
    return page;
}

}  // namespace zn
