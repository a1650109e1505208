/*
 * Prints non-fiscal receipts and barcodes, and drives the display, the drawer and the payment
 * terminal. BeginNonFiscal starts a new request, PrintNormal and PrintBarcode add command elements
 * to the shared fRequest, and EndNonFiscal adds the closing element and sends it, so these calls
 * go in that order. AuthorizePayment sends authorizeSales, checks the terminal's outcome, collects
 * the slip lines, and then prints the requested number of copies through that same begin, message
 * and end sequence.
 */
#include <string>

#include "types/unicode.h"
#include "documents/krpt_util.h"
#include "documents/request_documents.h"
#include "documents/xml_document.h"
#include "fpmate/answer_fields.h"
#include "fpmate/fiscal_printer_epsfpxml.h"
#include "io/io_handler.h"

namespace zn {

namespace {

constexpr int32_t kPaymentReadTimeout = 180000;
// paymentResult holds the terminal's outcome in characters 11-12.
constexpr size_t kPaymentOutcomeEnd = 12;

struct BarcodeCode {
    const char* codeType;
    // EAN-13 has a fixed module width; the others narrow down for long values.
    bool fixedWidth;
};

// Any type not listed falls back to code 73, the same as CODE128.
BarcodeCode BarcodeCodeOf(znReceiptMessageBarcodeType aType) {
    switch (aType) {
        case bt_EAN13: return {"67", true};
        case bt_EAN8: return {"68", false};
        case bt_CODE39: return {"69", false};
        case bt_CODE128: return {"73", false};
        case bt_UPCA: return {"65", false};
        case bt_UPCE: return {"66", false};
        default: return {"73", false};
    }
}

}  // namespace

// Sizes 2 to 4 keep their number; any other size, zero or negative included, prints with font 1.
std::string kFiscalPrinter_EPSFPXML::FontCode(int32_t aSize) {
    switch (aSize) {
        case 2: return "2";
        case 3: return "3";
        case 4: return "4";
        default: return "1";
    }
}

std::string kFiscalPrinter_EPSFPXML::AlignText(const std::string& aText,
                                               znReceiptMessageLineAlignment aAlignment) const {
    // The printer skips an empty line; DEL prints as a blank one.
    const std::string text = TrimBlanks(aText).empty() ? std::string("\x7f") : aText;
    // Text already as long as fLineLength or longer is returned unchanged for every alignment.
    const size_t width = static_cast<size_t>(fLineLength);
    const size_t length = Utf16Length(text);
    switch (aAlignment) {
        case la_right:
            // Right alignment pads on the left only, e.g. width 40 and a text of 7 characters
            // gives 33 blanks.
            return length < width ? std::string(width - length, ' ') + text : text;
        case la_center:
            // Centering puts half the spare width, rounded down, before the text and pads the rest
            // after it, e.g. width 40 and a text of 7 characters gives 16 blanks before and 17
            // after.
            return length < width ? Utf16PadRight(std::string((width - length) / 2, ' ') + text, width) : text;
        case la_left:
        case la_none:
            return text;
    }
    return text;
}

bool kFiscalPrinter_EPSFPXML::BeginNonFiscal(kNFReceipt&) {
    kFpmateRequest& command = NewRequest(rr_NonFiscal, "beginNonFiscal");
    command.Set("operator", "01");
    return true;
}

bool kFiscalPrinter_EPSFPXML::PrintNormal(kReceipt*, kReceiptMessageTextLine& aLine) {
    kFpmateRequest& element = fRequest.Add("printNormal");
    element.Set("operator", "01");
    element.Set("font", FontCode(aLine.fSize));
    element.Set("data", AlignText(aLine.Value(), aLine.fAlignment));
    return true;
}

bool kFiscalPrinter_EPSFPXML::PrintBarcode(kReceipt&, kReceiptMessageBarcodeLine& aLine) {
    kFpmateRequest& element = fRequest.Add("printBarCode");
    element.Set("operator", "01");
    const std::string& value = aLine.fValue;
    // QR codes use their own attribute set with code type 92, and the value goes in untrimmed.
    if (aLine.fBarcodeType == bt_QRCODE) {
        element.Set("qRCodeAlignment", "1");
        element.Set("qRCodeSize", "6");
        element.Set("qRCodeErrorCorrection", "2");
        element.Set("codeType", "92");
        element.Set("data", value);
        return true;
    }
    const BarcodeCode code = BarcodeCodeOf(aLine.fBarcodeType);
    // EAN-13 always uses width 3; other codes use 2, or 1 when the value is longer than 13
    // characters.
    const std::string width = code.fixedWidth ? "3" : (Utf16Length(value) > 13 ? "1" : "2");
    const std::string codeType = code.codeType;
    element.Set("position", "150");
    element.Set("width", width);
    element.Set("height", "50");
    element.Set("hRIPosition", "2");
    element.Set("hRIFont", "A");
    element.Set("codeType", codeType);
    // CODE128 values get "{A" in front of the trimmed value; the other codes get the trimmed value
    // alone.
    element.Set("code", (codeType == "73" ? "{A" : "") + TrimBlanks(value));
    return true;
}

// Image lines are accepted without adding anything to the request.
bool kFiscalPrinter_EPSFPXML::PrintImage(kReceipt&, kReceiptMessageImageLine&) {
    return true;
}

bool kFiscalPrinter_EPSFPXML::EndNonFiscal(kNFReceipt&) {
    kFpmateRequest& element = fRequest.Add("endNonFiscal");
    element.Set("operator", "01");
    return SendRequest();
}

bool kFiscalPrinter_EPSFPXML::ReservedOperation() {
    return false;
}

bool kFiscalPrinter_EPSFPXML::ClearDisplay() {
    // Clearing writes a blank over every cell, e.g. 20 characters by 2 lines gives 40 spaces
    // between "011" and "00".
    const size_t blanks = static_cast<size_t>(fDisplayLineLength) * static_cast<size_t>(fDisplayLineCount);
    return DirectIO("1062", "011" + std::string(blanks, ' ') + "00", "ClearDisplay");
}

bool kFiscalPrinter_EPSFPXML::WriteDisplay(kReceiptMessageLines& aLines) {
    return DirectIO("1062", "011" + FormatDisplayLines(aLines) + "00", "WriteDisplay");
}

bool kFiscalPrinter_EPSFPXML::OpenDrawer(int32_t) {
    kFpmateRequest& command = NewRequest(rr_Command, "openDrawer");
    command.Set("operator", "01");
    return SendRequest();
}

bool kFiscalPrinter_EPSFPXML::AuthorizePayment(kPaymentReceipt& aPayment) {
    kFpmateRequest& command = NewRequest(rr_Command, "authorizeSales");
    command.Set("operator", "01");
    command.Set("amount", FormatDecimal(2, aPayment.fAmount));
    // The flag is reset first, so every early return leaves the payment unauthorized.
    aPayment.fAuthorized = false;
    if (!SendRequest(kPaymentReadTimeout)) {
        return false;
    }

    const pugi::xml_node addInfo = ResponseAddInfo();
    const std::string paymentResult = XmlNodeText(FindXmlChild(addInfo, "paymentResult"));
    aPayment.fRawResponse = paymentResult;
    // A paymentResult shorter than 12 characters cannot hold the outcome and fails; an empty one
    // skips every check and counts as authorized.
    if (!paymentResult.empty() && Utf16Length(paymentResult) < kPaymentOutcomeEnd) {
        fIOHandler->SetCustomError(-1, "Payment answer too short to hold its outcome (characters 11-12): [" +
                                           paymentResult + "]");
        return false;
    }
    if (!paymentResult.empty()) {
        const std::string outcome = AnswerField(paymentResult, 11, 2);
        if (outcome != "00") {
            int32_t code = -1;
            // A non-numeric outcome is reported with code -1; the message is the 24 characters
            // from position 13.
            if (!krptUtil::TryStrToInteger(outcome, code)) {
                code = -1;
            }
            fIOHandler->SetCustomError(code, AnswerField(paymentResult, 13, 24));
            return false;
        }
    }
    aPayment.fAuthorized = true;

    const pugi::xml_node lineCount = FindXmlChild(addInfo, "lineCount");
    // Slip lines are read from lineNumber1 upward and stop at the first missing number, so a gap
    // ends the list.
    for (int32_t number = 1;; ++number) {
        const pugi::xml_node line = FindXmlChild(lineCount, "lineNumber" + std::to_string(number));
        if (!line) {
            break;
        }
        aPayment.fReceiptLines.push_back(XmlNodeText(line));
    }

    bool result = true;
    kNFReceipt copy;
    // Each copy is its own begin, message and end request; result keeps only the last copy's
    // outcome, and zero copies returns true.
    for (int32_t printed = 0; printed < aPayment.fCopies; ++printed) {
        if (!BeginNonFiscal(copy)) {
            continue;
        }
        kFpmateRequest& message = fRequest.Add("printRecMessage");
        message.Set("operator", "01");
        message.Set("messageType", "8");
        message.Set("clearEFTPOSBuffer", "0");
        result = EndNonFiscal(copy);
    }
    return result;
}

}  // namespace zn
