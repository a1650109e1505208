/*
 * Builds the printRecMessage lines that frame a fiscal document on this printer: a heading placed
 * ahead of the commands already queued, and a closing block with the VAT total, document numbers,
 * the RT server's identifiers and its signature. Both methods write into fRequest.
 * AddDocumentHeading takes out the queued commands, adds its lines and puts the old commands back
 * after them. AddRTSignature simply appends. The heading uses messageType 1 and the signature
 * messageType 2, and each numbers its lines from 1.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "types/format_number.h"
#include "types/unicode.h"
#include "documents/krpt_util.h"
#include "documents/receipt.h"
#include "documents/xml_document.h"
#include "fpmate/answer_fields.h"
#include "fpmate/fiscal_printer_epsfpxml.h"
#include "platform/regional_settings.h"

namespace zn {

namespace {

// A reference number as four digits; text that is not a number counts as 0.
std::string ReferenceNum4(std::string_view aElement, const std::string& aText) {
    // A failed parse passes 0 to Num4 instead of throwing, so the reference line is still printed.
    int32_t value = 0;
    return Num4(aElement, krptUtil::TryStrToInteger(aText, value) ? value : 0);
}

std::string DayMonthYear(TDateTime aValue) {
    const DateTimeParts p = DecodeDateTime(aValue);
    char text[16];
    // Day and month are zero-padded to two digits and the year to four, joined by dashes. The
    // 16-byte buffer holds these 10 characters and the terminator.
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", p.day, p.month, p.year);
    return text;
}

// Six significant digits, then two decimals with the regional separators.
std::string VatAmountText(Currency aValue) {
    char text[64];
    // A large total loses its low digits here. For example, 1234567.89 prints as 1.23457e+06,
    // which strtod reads back as 1234570 before the two-decimal formatting.
    std::snprintf(text, sizeof text, "%.6g", aValue.ToDouble());
    return FormatRegionalNumber(Currency::FromDouble(std::strtod(text, nullptr)), 2);
}

}  // namespace

void kFiscalPrinter_EPSFPXML::AddDocumentHeading(const kReceipt& aReceipt) {
    // The heading comes first, before beginFiscalReceipt and what followed it.
    const std::string begun = fRequest.TakeCommands();
    const auto add = [&](int32_t aIndex, const std::string& aMessage) {
        kFpmateRequest& line = fRequest.Add("printRecMessage");
        line.Set("operator", "01");
        line.Set("messageType", "1");
        line.Set("index", std::to_string(aIndex));
        line.Set("font", "2");
        line.Set("message", aMessage);
    };
    add(1, AlignText("DOCUMENTO  COMMERCIALE", la_center));
    switch (fRTSReceiptType) {
        case rt_Sale:
            add(2, AlignText("di vendita o prestazione", la_center));
            break;
        case rt_Void:
            add(2, AlignText("emesso  per ANNULLAMENTO", la_center));
            break;
        case rt_Refund:
            add(2, AlignText("emesso  per RESO", la_center));
            break;
        case rt_InvoiceSale:
        case rt_InvoiceSaleFromReceipt:
            break;
    }
    int32_t k = 0;
    if (fRTSReceiptType == rt_Refund || fRTSReceiptType == rt_Void) {
        const znOriginalReceipt& reference = aReceipt.fOriginalReceipt;
        add(3, AlignText("", la_left));
        add(4, AlignText("Documento di Riferimento", la_center));
        add(5, AlignText("N. " + ReferenceNum4("EJClosingNumber", reference.EJClosingNumber) + "-" +
                             ReferenceNum4("ReceiptNumber", reference.ReceiptNumber) + " del " +
                             DayMonthYear(reference.ReceiptDateTime),
                         la_center));
        // The three reference lines push the blank line and the column header from indices 3 and 4
        // to indices 6 and 7.
        k = 3;
    }
    add(k + 3, AlignText("", la_left));
    // DESCRIZIONE is sized to all but the last 12 columns, which hold the 12-character IVA and
    // price header. For example, with fLineLength 42 it gets 30 columns.
    add(k + 4, FixedText("DESCRIZIONE", fLineLength - 12) + "IVA   Prezzo");
    fRequest.AppendCommands(begun);
}

void kFiscalPrinter_EPSFPXML::AddRTSignature() {
    const kRTServerReceiptInfo& info = fRTServerReceiptInfo;
    const std::string vat = VatAmountText(info.fVATTotal);
    // Counts the columns left of the VAT amount in UTF-16 units. The result is clamped at 0 so
    // that an amount longer than the line cannot wrap the unsigned size. For example, with 42
    // columns and a 5-unit amount, the label is padded to 37.
    const auto room = static_cast<size_t>(std::max<int64_t>(fLineLength - static_cast<int64_t>(Utf16Length(vat)), 0));
    const std::string empty = AlignText("", la_left);
    const auto centred = [this](const std::string& aText) { return AlignText(aText, la_center); };
    // Each entry pairs a font code with a message. The signature is cut into two 32-unit halves,
    // so anything past unit 64 is not printed.
    const struct {
        const char* font;
        std::string message;
    } lines[] = {
        {"3", Utf16PadRight("di cui IVA", room) + vat},
        {"2", empty},
        {"2", centred("Documento N: " + Num4("zRepNumber", info.fRTzRep) + "-" +
                      Num4("fiscalReceiptNumber", info.fRTnDoc))},
        {"2", centred("Matricola Cassa: " + info.fRTTillId)},
        {"2", centred("Matricola Server RT: " + info.fRTServerSerialNumber)},
        {"1", empty},
        {"1", centred("----------- Firma Elettronica -----------")},
        {"1", centred(Utf16Mid(info.fRTSignature, 0, 32))},
        {"1", centred(Utf16Mid(info.fRTSignature, 32, 32))},
        {"1", empty},
        {"1", centred("Non valido ai fini fiscali")},
        {"1", centred("ai sensi dell'art.2 del")},
        {"1", centred("d.lgs. n. 127/2015")},
    };
    int32_t index = 0;
    for (const auto& entry : lines) {
        kFpmateRequest& line = fRequest.Add("printRecMessage");
        line.Set("operator", "01");
        line.Set("messageType", "2");
        // The pre-increment numbers the 13 entries from 1 to 13.
        line.Set("index", std::to_string(++index));
        line.Set("font", entry.font);
        line.Set("message", entry.message);
    }
}

}  // namespace zn
