#include "platform/print_spooler.h"

#include <windows.h>
#include <winspool.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "types/error.h"
#include "platform/wide_text_win.h"

namespace zn {

namespace {

// An A4 page without margins at 300 dpi, as for a printer that tells nothing.
constexpr znPrinterPage kUnknownPage{2480, 3508, 0, 0, 300};

std::string LastErrorText() { return SystemErrorText(GetLastError()); }

class OpenedPrinter {
public:
    explicit OpenedPrinter(const std::string& aName) {
        std::wstring name = WideText(aName);
        if (!OpenPrinterW(name.data(), &fHandle, nullptr)) fHandle = nullptr;
    }
    ~OpenedPrinter() {
        if (fHandle != nullptr) ClosePrinter(fHandle);
    }
    OpenedPrinter(const OpenedPrinter&) = delete;
    OpenedPrinter& operator=(const OpenedPrinter&) = delete;

    // Null when the printer could not be opened.
    HANDLE Handle() const { return fHandle; }

private:
    HANDLE fHandle = nullptr;
};

class PrinterDc {
public:
    explicit PrinterDc(const std::string& aPrinter)
        : fDc(CreateDCW(L"WINSPOOL", WideText(aPrinter).c_str(), nullptr, nullptr)) {}
    ~PrinterDc() {
        if (fDc != nullptr) DeleteDC(fDc);
    }
    PrinterDc(const PrinterDc&) = delete;
    PrinterDc& operator=(const PrinterDc&) = delete;

    // Null when the printer has no device context.
    HDC Dc() const { return fDc; }

private:
    HDC fDc;
};

bool WriteAll(HANDLE aPrinter, std::string_view aBytes) {
    while (!aBytes.empty()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(aBytes.size(), MAXDWORD));
        if (!WritePrinter(aPrinter, const_cast<char*>(aBytes.data()), chunk, &written) || written == 0) {
            return false;
        }
        aBytes.remove_prefix(written);
    }
    return true;
}

// The page and the bytes of one raw document; aError holds the text of the
// first call that failed.
bool WriteRawDocument(HANDLE aPrinter, const std::string& aDocumentName, std::string_view aBytes,
                      std::string& aError) {
    std::wstring name = WideText(aDocumentName);
    wchar_t dataType[] = L"RAW";
    DOC_INFO_1W document{name.data(), nullptr, dataType};
    if (StartDocPrinterW(aPrinter, 1, reinterpret_cast<BYTE*>(&document)) == 0) {
        aError = LastErrorText();
        return false;
    }
    const bool written = StartPagePrinter(aPrinter) && WriteAll(aPrinter, aBytes);
    if (!written) aError = LastErrorText();
    EndPagePrinter(aPrinter);
    // The spooler takes the job at its end.
    if (!EndDocPrinter(aPrinter) && written) {
        aError = LastErrorText();
        return false;
    }
    return written;
}

// An 8-bit grey top-down DIB: a palette of the 256 greys and rows padded to
// whole 32-bit words.
struct GreyDib {
    struct Header {
        BITMAPINFOHEADER info;
        std::array<RGBQUAD, 256> palette;
    } header{};
    std::vector<uint8_t> bits;

    explicit GreyDib(const znBitmap& aImage) {
        header.info.biSize = sizeof(BITMAPINFOHEADER);
        header.info.biWidth = aImage.Width;
        header.info.biHeight = -aImage.Height;
        header.info.biPlanes = 1;
        header.info.biBitCount = 8;
        header.info.biCompression = BI_RGB;
        header.info.biClrUsed = 256;
        for (size_t grey = 0; grey < header.palette.size(); ++grey) {
            const auto level = static_cast<BYTE>(grey);
            header.palette[grey] = RGBQUAD{level, level, level, 0};
        }
        const size_t stride = (static_cast<size_t>(aImage.Width) + 3) & ~size_t{3};
        bits.assign(stride * aImage.Height, 255);
        for (int32_t y = 0; y < aImage.Height; ++y) {
            std::memcpy(bits.data() + stride * y, aImage.Pixels.data() + static_cast<size_t>(y) * aImage.Width,
                        aImage.Width);
        }
    }

    const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(&header); }
};

// The page image at the corner of the printable area, which is the origin
// of a printer's device context. StretchDIBits at the image's own size,
// since every printer driver draws with it and not all with
// SetDIBitsToDevice.
bool DrawPage(HDC aDc, const znBitmap& aPageImage) {
    const GreyDib dib(aPageImage);
    return StretchDIBits(aDc, 0, 0, aPageImage.Width, aPageImage.Height, 0, 0, aPageImage.Width,
                         aPageImage.Height, dib.bits.data(), dib.Info(), DIB_RGB_COLORS, SRCCOPY) > 0;
}

// One document of one page; a document that failed is aborted, so that no
// half job reaches the printer.
bool PrintPageDocument(HDC aDc, const std::string& aTitle, const znBitmap& aPageImage, std::string& aError) {
    const std::wstring title = WideText(aTitle);
    DOCINFOW document{};
    document.cbSize = sizeof(document);
    document.lpszDocName = title.c_str();
    if (StartDocW(aDc, &document) <= 0) {
        aError = LastErrorText();
        return false;
    }
    if (StartPage(aDc) > 0 && DrawPage(aDc, aPageImage) && EndPage(aDc) > 0) {
        if (EndDoc(aDc) > 0) return true;
        aError = LastErrorText();
        return false;
    }
    aError = LastErrorText();
    AbortDoc(aDc);
    return false;
}

}  // namespace

bool SpoolRawJob(const std::string& aPrinter, const std::string& aDocumentName, std::string_view aBytes,
                 std::string& aError) {
    const OpenedPrinter printer(aPrinter);
    if (printer.Handle() == nullptr) {
        aError = LastErrorText();
        return false;
    }
    return WriteRawDocument(printer.Handle(), aDocumentName, aBytes, aError);
}

bool SpoolPageImageJob(const std::string& aPrinter, const std::string& aTitle, const znPrinterPage&,
                       const znBitmap& aPageImage, std::string& aError) {
    const PrinterDc printer(aPrinter);
    if (printer.Dc() == nullptr) {
        aError = LastErrorText();
        return false;
    }
    return PrintPageDocument(printer.Dc(), aTitle, aPageImage, aError);
}

std::vector<std::string> SpoolerPrinterNames() {
    constexpr DWORD kWhich = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    DWORD needed = 0;
    DWORD count = 0;
    std::vector<BYTE> buffer;
    while (!EnumPrintersW(kWhich, nullptr, 4, buffer.data(), static_cast<DWORD>(buffer.size()), &needed, &count)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            throw Error("Print spooler: " + LastErrorText());
        }
        buffer.resize(needed);
    }
    const auto* printers = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
    std::vector<std::string> names;
    for (DWORD i = 0; i < count; ++i) names.push_back(Utf8Text(printers[i].pPrinterName));
    return names;
}

znPrinterPage SpoolerPrinterPage(const std::string& aPrinter) {
    const PrinterDc printer(aPrinter);
    if (printer.Dc() == nullptr) {
        return kUnknownPage;
    }
    const HDC dc = printer.Dc();
    return {GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES), GetDeviceCaps(dc, PHYSICALOFFSETX),
            GetDeviceCaps(dc, PHYSICALOFFSETY), GetDeviceCaps(dc, LOGPIXELSX)};
}

}  // namespace zn
