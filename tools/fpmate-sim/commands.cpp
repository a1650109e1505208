/*
 * Runs the two request kinds that carry no sale: a non-fiscal document and a list of printer
 * commands. ProcessNonFiscal walks the request's elements in order and collects body lines between
 * beginNonFiscal and endNonFiscal. It then wraps them in header and footer lines, prints them and
 * appends them to the journal as one numbered document. ProcessCommands checks every command name
 * first, then runs each through RunCommand, which writes into one shared Answer. Failures are
 * thrown as a Refusal carrying a status code.
 */
#include "tools/fpmate-sim/commands.h"

#include "types/unicode.h"
#include "tools/fpmate-sim/direct_io.h"
#include "tools/fpmate-sim/field_parsing.h"
#include "tools/fpmate-sim/fiscal_engine.h"
#include "tools/fpmate-sim/print_layout.h"
#include "tools/fpmate-sim/refusal.h"

namespace fpmate {

namespace {

constexpr const char* kTerminalId = "SIM00001";

std::string Attr(const pugi::xml_node& aNode, const char* aName) {
    return aNode.attribute(aName).as_string();
}

// Builds a lineCount node with children lineNumber1, lineNumber2 and so on, one per line in order;
// the parent node's own value stays empty.
InfoNode LineList(const std::vector<std::string>& aLines) {
    InfoNode list{"lineCount", "", {}};
    for (size_t i = 0; i < aLines.size(); ++i) {
        list.children.push_back({"lineNumber" + std::to_string(i + 1), aLines[i], {}});
    }
    return list;
}

// Documents named by printContentByNumbers and queryContentByNumbers:
// receipts (dataType 1) by fiscal number or invoices (dataType 2) by invoice
// number, printed on the given day.
std::vector<const JournalDocument*> ContentByNumbers(const PrinterCore& aCore, const pugi::xml_node& aNode) {
    // dataType chooses the number that is matched: 1 compares the document number of commercial
    // documents, 2 compares the invoice number of invoices only.
    const std::string dataType = Attr(aNode, "dataType");
    if (dataType != "1" && dataType != "2") throw Refusal(kStatusBadValue, "dataType '" + dataType + "'");
    const int day = ParseDigits(Attr(aNode, "day"), "day");
    const int month = ParseDigits(Attr(aNode, "month"), "month");
    const int year = ParseDigits(Attr(aNode, "year"), "year");
    if (!zn::IsValidDate(year, month, day)) throw Refusal(kStatusBadDate, "the date does not exist");
    const zn::TDateTime date = zn::EncodeDate(year, month, day);
    const int from = ParseDigits(Attr(aNode, "fromNumber"), "fromNumber");
    const int to = ParseDigits(Attr(aNode, "toNumber"), "toNumber");
    // Both bounds are inclusive, so equal fromNumber and toNumber select a single number.
    if (from > to) throw Refusal(kStatusBadValue, "fromNumber above toNumber");

    std::vector<const JournalDocument*> documents;
    for (const auto& document : aCore.state.journal.Documents()) {
        // Only documents of the requested calendar day count, so the same number on another day is
        // never matched.
        if (!SameDay(document.time, date)) continue;
        if (dataType == "1" && document.IsCommercial() && document.number >= from && document.number <= to) {
            documents.push_back(&document);
        } else if (dataType == "2" && document.kind == DocumentKind::Invoice && document.invoiceNumber >= from &&
                   document.invoiceNumber <= to) {
            documents.push_back(&document);
        }
    }
    // An empty selection is a refusal rather than an empty answer, so callers never print or
    // return nothing.
    if (documents.empty()) throw Refusal(kStatusNoData, "no document with those numbers on that day");
    return documents;
}

void AuthorizeSales(PrinterCore& aCore, const pugi::xml_node& aNode, Answer& aAnswer) {
    // The amount is rounded to cents before the range check. Zero is refused, and so is anything
    // over 999999999 cents, the most the nine-digit amount field of the result can hold.
    const zn::Currency amount = RoundToCents(ParseNonNegative(Attr(aNode, "amount"), "amount"));
    if (amount.IsZero() || ToCents(amount) > 999999999) throw Refusal(kStatusBadValue, "payment amount out of range");
    PrinterState& state = aCore.state;
    const int transaction = ++state.eftTransactions;
    // declinedPayments counts forced declines still pending: each authorization uses up one, and
    // once it reaches zero payments are approved again.
    const bool declined = aCore.declinedPayments > 0;
    if (declined) --aCore.declinedPayments;
    const std::string message = declined ? (aCore.declineMessage.empty() ? "TRANSAZIONE NEGATA" : aCore.declineMessage)
                                         : "TRANSAZIONE ESEGUITA";
    // An approved payment gets a six-digit code derived from the transaction counter; the first
    // gives "007919" and the second 2*7919 = 15838, padded to "015838". A decline gets six blanks
    // so the result keeps its width.
    const std::string authorization = declined ? std::string(6, ' ') : ZeroPad(transaction * 7919 % 1000000, 6);
    const std::string stan = ZeroPad(transaction, 6);

    // Fixed-width result: terminal id, "01", outcome "00" or "05", the message padded to 24, the
    // amount as nine-digit cents, the authorization and the STAN.
    const std::string result = std::string(kTerminalId) + "01" + (declined ? "05" : "00") +
                               zn::Utf16PadRight(message, 24) + ZeroPad(ToCents(amount), 9) + authorization + stan;
    // The receipt replaces any earlier one and stays in state until a non-fiscal document prints
    // it through printRecMessage of type 8.
    state.eftReceipt = {
        Center("RICEVUTA POS"),
        LeftRight("TERMINALE", kTerminalId),
        LeftRight("DATA", FormatPrintedDateTime(aCore.Now())),
        LeftRight("PAGAMENTO", "EUR " + FormatAmount(amount)),
        LeftRight("ESITO", message),
        LeftRight("STAN", stan),
    };
    if (!declined) state.eftReceipt.push_back(LeftRight("AUTORIZZAZIONE", authorization));
    aAnswer.Add("paymentResult", result);
    aAnswer.Add(LineList(state.eftReceipt));
    aCore.dirty = true;
}

// Exactly the names RunCommand handles; ProcessCommands checks every command against it before
// running any.
bool IsCommand(const std::string& aName) {
    return aName == "directIO" || aName == "queryPrinterStatus" || aName == "openDrawer" ||
           aName == "authorizeSales" || aName == "printDuplicateReceipt" || aName == "printContentByNumbers" ||
           aName == "queryContentByNumbers";
}

void RunCommand(PrinterCore& aCore, const pugi::xml_node& aNode, Answer& aAnswer) {
    const std::string name = LocalName(aNode);
    if (name == "directIO") {
        const DirectIoAnswer result = RunDirectIo(aCore, Attr(aNode, "command"), Attr(aNode, "data"));
        aAnswer.Add("responseCommand", result.command);
        aAnswer.Add("responseData", result.data);
    } else if (name == "queryPrinterStatus") {
        aAnswer.Add("fpStatus", aCore.FpStatus());
        aAnswer.Add("cpuRel", FirmwareRelease());
        aAnswer.Add("rtMainStatus", aCore.state.mode == FiscalMode::RT ? "02" : "01");
    } else if (name == "openDrawer") {
        aCore.state.drawerOpen = true;
        aCore.dirty = true;
    } else if (name == "authorizeSales") {
        AuthorizeSales(aCore, aNode, aAnswer);
    } else if (name == "printDuplicateReceipt") {
        // Printability is checked before the journal lookup, so a printer that cannot print
        // refuses even when a receipt exists.
        aCore.RequirePrintable();
        const JournalDocument* last = aCore.state.journal.LastCommercial();
        if (last == nullptr) throw Refusal(kStatusNoData, "no receipt to duplicate");
        aCore.paper.Print(CopyLines(*last));
    } else if (name == "printContentByNumbers") {
        aCore.RequirePrintable();
        for (const auto* document : ContentByNumbers(aCore, aNode)) aCore.paper.Print(CopyLines(*document));
    } else if (name == "queryContentByNumbers") {
        // This query returns lines instead of printing, so it needs the journal login made through
        // directIO rather than a printable printer.
        if (!aCore.journalLoggedIn) throw Refusal(kStatusSequence, "journal query without login");
        std::vector<std::string> lines;
        for (const auto* document : ContentByNumbers(aCore, aNode)) {
            lines.insert(lines.end(), document->lines.begin(), document->lines.end());
        }
        aAnswer.Add(LineList(lines));
    }
}

}  // namespace

Answer ProcessNonFiscal(PrinterCore& aCore, const pugi::xml_node& aRoot) {
    // Body lines and the EFT clear flag are only collected during the loop. A refusal anywhere
    // before the document is built leaves state, journal and paper untouched.
    aCore.RequirePrintable();
    PrinterState& state = aCore.state;
    bool open = false;
    bool closed = false;
    bool clearEft = false;
    std::vector<std::string> body;
    for (const pugi::xml_node& element : ElementChildren(aRoot)) {
        const std::string name = LocalName(element);
        // Any element after endNonFiscal is refused, even a second beginNonFiscal.
        if (closed) throw Refusal(kStatusSequence, name + " after endNonFiscal");
        if (name == "beginNonFiscal") {
            if (open) throw Refusal(kStatusSequence, "the non-fiscal document is already open");
            open = true;
            continue;
        }
        const bool known = name == "printNormal" || name == "printBarCode" || name == "printRecMessage" ||
                           name == "endNonFiscal";
        // An unknown name is refused before the open check, so it reports not provided even ahead
        // of beginNonFiscal.
        if (!known) throw Refusal(kStatusNotProvided, "unknown element " + name);
        if (!open) throw Refusal(kStatusSequence, name + " before beginNonFiscal");
        if (name == "printNormal") {
            body.push_back(FitLine(Attr(element, "data")));
        } else if (name == "printBarCode") {
            body.push_back(BarcodeText(element));
        } else if (name == "printRecMessage") {
            const std::string type = Attr(element, "messageType");
            if (type == "8") {
                if (state.eftReceipt.empty()) throw Refusal(kStatusNoData, "no EFT-POS receipt to print");
                body.insert(body.end(), state.eftReceipt.begin(), state.eftReceipt.end());
                // Once any type-8 message asks to clear the EFT-POS buffer, the flag stays set.
                // The receipt is only cleared after the document is built, so several type-8
                // messages in one request each print it.
                clearEft = clearEft || Attr(element, "clearEFTPOSBuffer") == "1";
            } else if (type == "1" || type == "2" || type == "3" || type == "4") {
                body.push_back(FitLine(Attr(element, "message")));
            } else {
                throw Refusal(kStatusBadValue, "messageType '" + type + "' in a non-fiscal document");
            }
        } else {
            closed = true;
        }
    }
    if (!open) throw Refusal(kStatusSequence, "the request begins no non-fiscal document");
    if (!closed) throw Refusal(kStatusCloseReceipt, "the non-fiscal document is not closed");

    JournalDocument doc;
    doc.kind = DocumentKind::NonFiscal;
    doc.time = aCore.Now();
    // Non-fiscal documents have their own counter; zNumber is the number of the closing that will
    // end the current day.
    doc.number = ++state.lastNonFiscalNumber;
    doc.zNumber = state.lastZNumber + 1;
    doc.training = state.TrainingMode();
    doc.lines = aCore.HeaderLines();
    doc.lines.insert(doc.lines.end(), body.begin(), body.end());
    doc.lines.push_back(aCore.FooterLine(doc.time, "DOC. GESTIONALE N. " + ZeroPad(doc.number, 4)));
    doc.lines.push_back(Center("DOCUMENTO NON FISCALE"));
    ++state.day.nonFiscalDocuments;
    if (clearEft) state.eftReceipt.clear();
    // The paper gets exactly the lines the journal keeps.
    aCore.paper.Print(doc.lines);
    state.journal.Append(std::move(doc));
    aCore.dirty = true;
    return Answer();
}

Answer ProcessCommands(PrinterCore& aCore, const pugi::xml_node& aRoot) {
    const std::vector<pugi::xml_node> commands = ElementChildren(aRoot);
    if (commands.empty()) throw Refusal(kStatusSequence, "printerCommand without a command");
    for (const auto& command : commands) {
        // All names are checked before any command runs, so an unknown name anywhere in the list
        // stops the request before earlier commands take effect.
        if (!IsCommand(LocalName(command))) throw Refusal(kStatusNotProvided, "unknown command " + LocalName(command));
    }
    Answer answer;
    // Commands run in order and add to one Answer; a Refusal thrown by a later command leaves the
    // effects of earlier ones in place.
    for (const auto& command : commands) RunCommand(aCore, command, answer);
    return answer;
}

}  // namespace fpmate
