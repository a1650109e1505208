/*
 * Turns each operation result into the fragment text handed back to the host. A Fragment
 * accumulates text: each FormatFragment chains the result's own elements through Add, Inline,
 * Lines and Raw, then calls Tail, which appends Error, ErrorText and LogFileName and moves the
 * text out. Tail must therefore come last. Free-text fields go through EscapeXml. Booleans, dates,
 * numbers and currency amounts are rendered by the helpers at the top and are not escaped. The
 * element order inside each function is the order the host receives.
 */
#include "driver/result_format.h"

#include <vector>

#include "types/datetime.h"
#include "platform/regional_settings.h"

namespace zn {

namespace {

// Line break placed after most elements and after raw wrapper tags.
constexpr std::string_view kCrLf = "\r\n";

// Booleans are written as the words True and False, never as 1/0 or lower case.
std::string BoolText(bool aValue) { return aValue ? "True" : "False"; }

std::string DateTimeText(TDateTime aValue) { return FormatISODateTime(aValue, false); }

// Lines of a text broken at CR, LF or CR LF; a final break adds no empty line.
std::vector<std::string_view> SplitLines(std::string_view aText) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < aText.size()) {
        const size_t end = aText.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back(aText.substr(start));
            break;
        }
        lines.push_back(aText.substr(start, end - start));
        // A CR directly followed by LF is one break, so both characters are skipped; a lone CR or
        // lone LF is one break on its own.
        start = end + 1;
        if (aText[end] == '\r' && start < aText.size() && aText[start] == '\n') ++start;
    }
    return lines;
}

// Chained builder for one fragment; Tail empties it by moving the text out, so each Fragment
// yields exactly one fragment.
class Fragment {
public:
    // Element followed by CR LF.
    Fragment& Add(std::string_view aName, std::string_view aValue) {
        Inline(aName, aValue);
        fText += kCrLf;
        return *this;
    }
    // Element without a line break after it.
    Fragment& Inline(std::string_view aName, std::string_view aValue) {
        fText += '<';
        fText += aName;
        fText += '>';
        fText += aValue;
        fText += "</";
        fText += aName;
        fText += '>';
        return *this;
    }
    Fragment& Raw(std::string_view aText) {
        fText += aText;
        return *this;
    }
    // <Text> with one <Line> per line of aText, each followed by aLineEnd.
    Fragment& Lines(std::string_view aText, std::string_view aLineEnd) {
        fText += "<Text>";
        for (std::string_view line : SplitLines(aText)) {
            Inline("Line", EscapeXml(line));
            fText += aLineEnd;
        }
        fText += "</Text>";
        return *this;
    }
    template <typename R>
    std::string Tail(const R& aResult) {
        Add("Error", BoolText(aResult.Error));
        Add("ErrorText", EscapeXml(aResult.ErrorText));
        Inline("LogFileName", EscapeXml(aResult.LogFileName));
        return std::move(fText);
    }

private:
    std::string fText;
};

// Results with nothing of their own, which carry only the three common elements.
template <typename R>
std::string TailOnly(const R& aResult) {
    return Fragment().Tail(aResult);
}

}  // namespace

// The reserve is only a lower bound; each entity adds up to five more characters, for example a
// single quote becomes "&apos;".
std::string EscapeXml(std::string_view aText) {
    std::string out;
    out.reserve(aText.size());
    for (char c : aText) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
    return out;
}

// Always a '.' decimal separator, whatever the locale.
std::string CurrencyToText(Currency aValue) { return aValue.ToGeneral('.'); }

// Only the first '.' is replaced, for example "1.25" becomes "1,25" under a comma locale. A whole
// number such as "10" has no point and is returned unchanged.
std::string LocaleCurrencyToText(Currency aValue) {
    std::string text = aValue.ToGeneral('.');
    const size_t point = text.find('.');
    if (point != std::string::npos) text.replace(point, 1, GetRegionalSettings().decimalSeparator);
    return text;
}

// The two date-times go through DateTimeText; only the four free-text fields are escaped.
std::string FormatFragment(const _int_PRINTFR_result& r) {
    return Fragment()
        .Add("ReceiptDateTime", DateTimeText(r.ReceiptDateTime))
        .Add("ReceiptNumber", r.ReceiptNumber)
        .Add("DeviceSerialNumber", r.DeviceSerialNumber)
        .Add("EJNumber", r.EJNumber)
        .Add("EJClosingNumber", r.EJClosingNumber)
        .Add("ServerSerialNumber", EscapeXml(r.ServerSerialNumber))
        .Add("ReceiptText", EscapeXml(r.ReceiptText))
        .Add("ReceiptImage", r.ReceiptImage)
        .Add("InvoiceNumber", r.InvoiceNumber)
        .Add("InvoiceDateTime", DateTimeText(r.InvoiceDateTime))
        .Add("MessageText", EscapeXml(r.MessageText))
        .Tail(r);
}

std::string FormatFragment(const _int_PRINTXR_result& r) {
    return Fragment()
        .Add("XReportDateTime", DateTimeText(r.XReportDateTime))
        .Add("XReportNumber", r.XReportNumber)
        .Add("DeviceSerialNumber", r.DeviceSerialNumber)
        .Add("ServerSerialNumber", r.ServerSerialNumber)
        .Add("EJNumber", r.EJNumber)
        .Add("EJClosingNumber", r.EJClosingNumber)
        .Tail(r);
}

// From GrandTotalAmount through the closing Text tag, the elements are written Inline with no
// breaks between them, so the totals, the counts and the whole report text form a single line of
// the fragment.
std::string FormatFragment(const _int_PRINTZR_result& r) {
    return Fragment()
        .Add("ZReportDateTime", DateTimeText(r.ZReportDateTime))
        .Add("ZReportNumber", r.ZReportNumber)
        .Add("DeviceSerialNumber", r.DeviceSerialNumber)
        .Add("ServerSerialNumber", r.ServerSerialNumber)
        .Add("EJNumber", r.EJNumber)
        .Add("EJClosingNumber", r.EJClosingNumber)
        .Inline("GrandTotalAmount", CurrencyToText(r.GrandTotalAmount))
        .Inline("GrandTotalRefundsAmount", CurrencyToText(r.GrandTotalRefundsAmount))
        .Inline("GrandTotalVoidsAmount", CurrencyToText(r.GrandTotalVoidsAmount))
        .Inline("DayTotalAmount", CurrencyToText(r.DayTotalAmount))
        .Inline("DayDiscountsAmount", CurrencyToText(r.DayDiscountsAmount))
        .Inline("DayReturnsAmount", CurrencyToText(r.DayReturnsAmount))
        .Inline("DayRefundsAmount", CurrencyToText(r.DayRefundsAmount))
        .Inline("DayVoidsAmount", CurrencyToText(r.DayVoidsAmount))
        .Inline("DayReceiptsNumber", std::to_string(r.DayReceiptsNumber))
        .Inline("DayRefundsNumber", std::to_string(r.DayRefundsNumber))
        .Lines(r.Text, "")
        .Tail(r);
}

// Only the date-time and the number, followed by the common tail.
std::string FormatFragment(const _int_PRINTNFR_result& r) {
    return Fragment()
        .Add("NFReceiptDateTime", DateTimeText(r.NFReceiptDateTime))
        .Add("NFReceiptNumber", r.NFReceiptNumber)
        .Tail(r);
}

// The following results are formatted through TailOnly and carry no elements of their own.
std::string FormatFragment(const _int_REPRINTFR_result& r) { return TailOnly(r); }
std::string FormatFragment(const _int_DISPLAY_result& r) { return TailOnly(r); }
std::string FormatFragment(const _int_OPENDR_result& r) { return TailOnly(r); }
std::string FormatFragment(const _int_SET_result& r) { return TailOnly(r); }
std::string FormatFragment(const _int_CLOSE_result& r) { return TailOnly(r); }
std::string FormatFragment(const _int_SETVATTABLE_result& r) { return TailOnly(r); }
std::string FormatFragment(const _int_SETDEPTTABLE_result& r) { return TailOnly(r); }

// IsOpen is the only element of its own.
std::string FormatFragment(const _int_GETDRSTATUS_result& r) {
    return Fragment().Add("IsOpen", BoolText(r.IsOpen)).Tail(r);
}

// The flags are written as True or False; the three text fields are escaped.
std::string FormatFragment(const _int_GETSTATUS_result& r) {
    return Fragment()
        .Add("DayOpened", BoolText(r.DayOpened))
        .Add("DateTime", DateTimeText(r.DateTime))
        .Add("PaperEnd", BoolText(r.PaperEnd))
        .Add("PaperNearEnd", BoolText(r.PaperNearEnd))
        .Add("CoverOpen", BoolText(r.CoverOpen))
        .Add("FiscalReceiptOpen", BoolText(r.FiscalReceiptOpen))
        .Add("ReceiptOpen", BoolText(r.ReceiptOpen))
        .Add("TrainingMode", BoolText(r.TrainingMode))
        .Add("FirmwareVersion", EscapeXml(r.FirmwareVersion))
        .Add("SerialNumber", EscapeXml(r.SerialNumber))
        .Add("FiscalMode", EscapeXml(r.FiscalMode))
        .Tail(r);
}

std::string FormatFragment(const _int_SETDATETIME_result& r) {
    return Fragment().Add("DateTime", DateTimeText(r.DateTime)).Tail(r);
}

// The handle is written as a decimal number.
std::string FormatFragment(const _int_OPEN_result& r) {
    return Fragment().Add("Handle", std::to_string(r.Handle)).Tail(r);
}

// Each Line is followed by CR LF, but Lines adds nothing after the closing Text tag, so Raw
// supplies that break before the tail.
std::string FormatFragment(const _int_EJREPORT_result& r) {
    return Fragment().Lines(r.Text, kCrLf).Raw(kCrLf).Tail(r);
}

// The wrapper tags are written raw with their own CR LF. An empty table gives
// "<VATTable>\r\n</VATTable>\r\n" followed by the tail.
std::string FormatFragment(const _int_GETVATTABLE_result& r) {
    Fragment f;
    f.Raw("<VATTable>\r\n");
    for (const _int_Vat& vat : r.VATTable) {
        f.Raw("<VAT>\r\n")
            .Add("Index", std::to_string(vat.Index))
            .Add("Code", EscapeXml(vat.Code))
            .Add("Description", EscapeXml(vat.Description))
            .Add("Rate", CurrencyToText(vat.Rate))
            .Raw("</VAT>\r\n");
    }
    f.Raw("</VATTable>\r\n");
    return f.Tail(r);
}

// Same layout as the VAT table: Department blocks inside DeptTable, with every tag on its own
// line.
std::string FormatFragment(const _int_GETDEPTTABLE_result& r) {
    Fragment f;
    f.Raw("<DeptTable>\r\n");
    for (const _int_Dept& dept : r.DeptTable) {
        f.Raw("<Department>\r\n")
            .Add("Index", std::to_string(dept.Index))
            .Add("Code", EscapeXml(dept.Code))
            .Add("Description", EscapeXml(dept.Description))
            .Add("VATCode", dept.VatCode)
            .Add("SalesType", dept.SalesType)
            .Add("EACode", EscapeXml(dept.EACode))
            .Add("EADescription", EscapeXml(dept.EADescription))
            .Add("EAVATMode", dept.EAVATMode)
            .Raw("</Department>\r\n");
    }
    f.Raw("</DeptTable>\r\n");
    return f.Tail(r);
}

// PaymentAmount uses the '.' form, but ExchangeRate and PaymentAmountCurrency use the user's
// locale separator. The network and transaction type are decoded to text by the result type and
// written without escaping.
std::string FormatFragment(const _int_PAY_result& r) {
    return Fragment()
        .Add("DeviceId", EscapeXml(r.DeviceId))
        .Add("PaymentDateTime", DateTimeText(r.PaymentDateTime))
        .Add("PaymentNumber", EscapeXml(r.PaymentNumber))
        .Add("PaymentAmount", CurrencyToText(r.PaymentAmount))
        .Add("PaymentCurrency", EscapeXml(r.PaymentCurrency))
        .Add("ExchangeRate", LocaleCurrencyToText(r.ExchangeRate))
        .Add("PaymentAmountCurrency", LocaleCurrencyToText(r.PaymentAmountCurrency))
        .Add("MaskedPAN", EscapeXml(r.MaskedPAN))
        .Add("PaymentNetwork", _int_PAY_result::DecodeNetwork(r.PaymentNetwork))
        .Add("TransactionType", _int_PAY_result::DecodeTransactionType(r.TransactionType))
        .Add("AuthCode", EscapeXml(r.AuthCode))
        .Add("TraceAuditId", EscapeXml(r.TraceAuditId))
        .Add("RawResponse", EscapeXml(r.RawResponse))
        .Add("ReceiptText", EscapeXml(r.ReceiptText))
        .Tail(r);
}

// Status and reference are written as they are, next to the CorrectlySent flag.
std::string FormatFragment(const _int_GETLOTTERYRCPTSTATUS_result& r) {
    return Fragment()
        .Add("CorrectlySent", BoolText(r.CorrectlySent))
        .Add("StatusCode", r.StatusCode)
        .Add("StatusDescription", r.StatusDescription)
        .Add("ReferenceId", r.ReferenceId)
        .Tail(r);
}

// FilesCount is written as a decimal number.
std::string FormatFragment(const _int_GETEJFILES_result& r) {
    return Fragment().Add("FilesCount", std::to_string(r.FilesCount)).Tail(r);
}

}  // namespace zn
