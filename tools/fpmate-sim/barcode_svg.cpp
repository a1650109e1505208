/*
 * Turns a printed symbol into an inline SVG string with the zint library. BarcodeSvg maps the
 * printer's code type to a zint symbology and strips a CODE128 start-set prefix. It then has zint
 * encode the data into a vector outline. SvgOf writes that outline's rectangles and text runs as
 * SVG elements over a white background.
 */
#include "tools/fpmate-sim/barcode_svg.h"

#include <zint.h>

#include <cstdio>
#include <memory>

#include "tools/fpmate-sim/print_layout.h"

namespace fpmate {

namespace {

constexpr const char* kQrCodeType = "92";

// Lets std::unique_ptr release a zint symbol with ZBarcode_Delete, so every early return in
// BarcodeSvg frees it.
struct SymbolDeleter {
    void operator()(zint_symbol* aSymbol) const { ZBarcode_Delete(aSymbol); }
};

// The printer's code types; 0 for one it does not know.
int SymbologyOf(const std::string& aCodeType) {
    if (aCodeType == "65") return BARCODE_UPCA;
    if (aCodeType == "66") return BARCODE_UPCE;
    // Two of the printer's code types share this one symbology.
    if (aCodeType == "67" || aCodeType == "68") return BARCODE_EANX;
    if (aCodeType == "69") return BARCODE_CODE39;
    if (aCodeType == "70") return BARCODE_C25INTER;
    if (aCodeType == "71") return BARCODE_CODABAR;
    if (aCodeType == "72") return BARCODE_CODE93;
    if (aCodeType == "73") return BARCODE_CODE128;
    if (aCodeType == kQrCodeType) return BARCODE_QRCODE;
    return 0;
}

// CODE128 data may open with "{A", "{B" or "{C", the code set to start in.
std::string EncodedData(const PrintedSymbol& aSymbol) {
    // Drops the first two characters whenever CODE128 data starts with '{' and has at least two,
    // so "{B1234" is encoded as "1234"; other code types keep their data unchanged.
    if (aSymbol.codeType == "73" && aSymbol.data.size() >= 2 && aSymbol.data[0] == '{') return aSymbol.data.substr(2);
    return aSymbol.data;
}

std::string Number(float aValue) {
    char text[32];
    // Every coordinate gets two decimals, so 12.5 becomes "12.50"; snprintf truncates rather than
    // writing past the 32-byte buffer.
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(aValue));
    return text;
}

// Maps zint's horizontal alignment of a text run to an SVG text-anchor: 1 gives start, 2 gives
// end, and any other value centres the text.
const char* TextAnchor(int aAlign) {
    switch (aAlign) {
        case 1: return "start";
        case 2: return "end";
        default: return "middle";
    }
}

std::string SvgOf(const zint_vector& aVector) {
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(aVector.width) + "\" height=\"" +
                      Number(aVector.height) + "\" viewBox=\"0 0 " + Number(aVector.width) + " " +
                      Number(aVector.height) + "\"><rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>";
    // Each bar rectangle has no fill attribute, so it draws in SVG's default black over the white
    // background rect.
    for (const zint_vector_rect* r = aVector.rectangles; r != nullptr; r = r->next) {
        svg += "<rect x=\"" + Number(r->x) + "\" y=\"" + Number(r->y) + "\" width=\"" + Number(r->width) +
               "\" height=\"" + Number(r->height) + "\"/>";
    }
    for (const zint_vector_string* s = aVector.strings; s != nullptr; s = s->next) {
        // zint keeps the text as unsigned bytes with an explicit length; it is turned into a
        // std::string and HTML-escaped before going into the markup.
        const std::string text(reinterpret_cast<const char*>(s->text), static_cast<size_t>(s->length));
        svg += "<text x=\"" + Number(s->x) + "\" y=\"" + Number(s->y) + "\" font-size=\"" + Number(s->fsize) +
               "\" font-family=\"monospace\" text-anchor=\"" + TextAnchor(s->halign) + "\">" + HtmlEscape(text) +
               "</text>";
    }
    return svg + "</svg>";
}

}  // namespace

std::string BarcodeSvg(const PrintedSymbol& aSymbol) {
    const int symbology = SymbologyOf(aSymbol.codeType);
    const std::string data = EncodedData(aSymbol);
    if (symbology == 0 || data.empty()) return "";
    const std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol) return "";
    symbol->symbology = symbology;
    symbol->input_mode = UNICODE_MODE;
    symbol->show_hrt = aSymbol.humanReadable ? 1 : 0;
    // QR codes get a scale of 2 and the other symbologies a bar height of 40; zint's defaults
    // apply to everything else.
    if (symbology == BARCODE_QRCODE) {
        symbol->scale = 2;
    } else {
        symbol->height = 40;
    }
    const int error = ZBarcode_Encode_and_Buffer_Vector(
        symbol.get(), reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()), 0);
    // Return values at or above ZINT_ERROR are failures that yield an empty string; smaller
    // nonzero values are warnings and still produce SVG.
    if (error >= ZINT_ERROR || symbol->vector == nullptr) return "";
    return SvgOf(*symbol->vector);
}

}  // namespace fpmate
