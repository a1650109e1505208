/*
 * Loads the external receipt processor library by name and calls its optional entry points,
 * passing XML text in and out through tZN_Bstr wrappers. Init must run first: until then every
 * entry-point pointer is null. With a null pointer, OpenProcessor and ProcessReceipt answer true,
 * while the report and status calls answer false. Report and status answers are XML, and the
 * children of the root element are copied into the caller's counters or status values. PrintReport
 * prints a report text on a kFiscalPrinterDevice through its non-fiscal primitives.
 */
#include "device/fiscal_processor_caller.h"

#include "device/fiscal_printer_device.h"
#include "documents/krpt_util.h"
#include "documents/request_documents.h"
#include "documents/xml_document.h"
#include "types/text_lines.h"
#include "platform/bstr.h"
#include "platform/dynamic_library.h"
#include "platform/file_system.h"

namespace zn {

kFiscalProcessorCaller::kFiscalProcessorCaller(const std::string& aName) : fName(aName), fActive(!aName.empty()) {}

kFiscalProcessorCaller::~kFiscalProcessorCaller() = default;

void kFiscalProcessorCaller::Init() {
    // Without a name nothing is loaded, so every entry point stays null and the processor acts as
    // absent.
    if (fName.empty()) return;
    // A relative name is the current directory's file, not one the loader finds.
    fDLLHandle = std::make_unique<tZN_DynamicLibrary>(JoinPath(CurrentDirectory(), fName));
    fOpenProcessor = reinterpret_cast<znFP_OpenProcessor>(fDLLHandle->EntryPoint("OPEN"));
    fProcessReceipt = reinterpret_cast<znFP_ProcessReceipt>(fDLLHandle->EntryPoint("PROCESSRECEIPT"));
    fProcessZReport = reinterpret_cast<znFP_ProcessXZReport>(fDLLHandle->EntryPoint("PROCESSZREPORT"));
    fProcessXReport = reinterpret_cast<znFP_ProcessXZReport>(fDLLHandle->EntryPoint("PROCESSXREPORT"));
    fProcessGetStatus = reinterpret_cast<znFP_ProcessGetStatus>(fDLLHandle->EntryPoint("PROCESSGETSTATUS"));
}

bool kFiscalProcessorCaller::OpenProcessor(const std::string& aXml) {
    // A library without OPEN needs no opening, so this counts as success; otherwise
    // fProcessorHandle receives the library's handle.
    if (fOpenProcessor == nullptr) return true;
    const tZN_Bstr xml(aXml);
    tZN_Bstr errorMessage;
    const int16_t result = fOpenProcessor(xml.Get(), &fProcessorHandle, errorMessage.Out());
    // fErrorMessage is overwritten on every call, a successful one included.
    fErrorMessage = errorMessage.Text();
    // Only zero from the library is success; any other value is a refusal.
    return result == 0;
}

bool kFiscalProcessorCaller::ProcessReceipt(const std::string& aInXml, std::string& aOutXml) {
    if (fProcessReceipt == nullptr) return true;
    const tZN_Bstr in(aInXml);
    tZN_Bstr out;
    tZN_Bstr errorMessage;
    const int16_t result = fProcessReceipt(in.Get(), out.Out(), errorMessage.Out());
    fErrorMessage = errorMessage.Text();
    // The returned request is copied even on failure, so the caller can still show what the
    // library answered.
    aOutXml = out.Text();
    return result == 0;
}

bool kFiscalProcessorCaller::ProcessReport(znFP_ProcessXZReport aEntryPoint, const std::string& aInXml,
                                           znFiscalCounters& aCounters) {
    // Unlike receipt processing, a missing report entry point is a failure, because there would be
    // no counters to report.
    if (aEntryPoint == nullptr) return false;
    const tZN_Bstr in(aInXml);
    tZN_Bstr out;
    tZN_Bstr errorMessage;
    // On failure only fErrorMessage changes, and aCounters keeps its previous values.
    if (aEntryPoint(in.Get(), out.Out(), errorMessage.Out()) != 0) {
        fErrorMessage = errorMessage.Text();
        return false;
    }
    // The answer's root element holds one child per counter. "ReportNumber" fills ZReportNumber
    // for X reports as well.
    const auto document = ParseXmlDocument(out.Text());
    const pugi::xml_node root = XmlDocumentElement(*document);
    aCounters.GrandTotalAmount = krptUtil::GetNodeValueAsCurrency(root, "GrandTotalAmount");
    aCounters.GrandTotalRefundsAmount = krptUtil::GetNodeValueAsCurrency(root, "GrandTotalRefundsAmount");
    aCounters.GrandTotalVoidsAmount = krptUtil::GetNodeValueAsCurrency(root, "GrandTotalVoidsAmount");
    aCounters.DayTotalAmount = krptUtil::GetNodeValueAsCurrency(root, "DayTotalAmount");
    aCounters.DayDiscountsAmount = krptUtil::GetNodeValueAsCurrency(root, "DayDiscountsAmount");
    aCounters.DayReturnsAmount = krptUtil::GetNodeValueAsCurrency(root, "DayReturnsAmount");
    aCounters.DayRefundsAmount = krptUtil::GetNodeValueAsCurrency(root, "DayRefundsAmount");
    aCounters.DayVoidsAmount = krptUtil::GetNodeValueAsCurrency(root, "DayVoidsAmount");
    aCounters.DayReceiptsNumber = krptUtil::GetNodeValueAsInteger(root, "DayReceiptsNumber");
    aCounters.DayRefundsNumber = krptUtil::GetNodeValueAsInteger(root, "DayRefundsNumber");
    aCounters.ZReportNumber = krptUtil::GetNodeValueAsInteger(root, "ReportNumber");
    aCounters.ZReportDateTime = krptUtil::GetNodeValueAsDateTime(root, "ReportDateTime");
    aCounters.Text = krptUtil::GetNodeValueAsString(root, "Text");
    return true;
}

bool kFiscalProcessorCaller::ProcessXReport(const std::string& aInXml, znFiscalCounters& aCounters) {
    return ProcessReport(fProcessXReport, aInXml, aCounters);
}

bool kFiscalProcessorCaller::ProcessZReport(const std::string& aInXml, znFiscalCounters& aCounters) {
    return ProcessReport(fProcessZReport, aInXml, aCounters);
}

bool kFiscalProcessorCaller::ProcessGetStatus(const std::string& aInXml, bool& aDayOpened, TDateTime& aDateTime,
                                              bool& aTrainingMode, std::string& aFirmwareVersion,
                                              std::string& aSerialNumber, std::string& aFiscalMode) {
    // A missing status entry point is failure, and the six output values are left untouched.
    if (fProcessGetStatus == nullptr) return false;
    const tZN_Bstr in(aInXml);
    tZN_Bstr out;
    tZN_Bstr errorMessage;
    if (fProcessGetStatus(in.Get(), out.Out(), errorMessage.Out()) != 0) {
        fErrorMessage = errorMessage.Text();
        return false;
    }
    const auto document = ParseXmlDocument(out.Text());
    const pugi::xml_node root = XmlDocumentElement(*document);
    // A missing DayOpened or TrainingMode element reads as false.
    aDayOpened = krptUtil::GetNodeValueAsBoolean(root, "DayOpened", false);
    aDateTime = krptUtil::GetNodeValueAsDateTime(root, "DateTime");
    aTrainingMode = krptUtil::GetNodeValueAsBoolean(root, "TrainingMode", false);
    aFirmwareVersion = krptUtil::GetNodeValueAsString(root, "FirmwareVersion");
    aSerialNumber = krptUtil::GetNodeValueAsString(root, "SerialNumber");
    aFiscalMode = krptUtil::GetNodeValueAsString(root, "FiscalMode");
    return true;
}

bool kFiscalProcessorCaller::PrintReport(const std::string& aText, kFiscalPrinterDevice& aPrinter) {
    kNFReceipt document;
    document.fLayout = "DocumentLayout";
    // The printer primitives' Boolean results are ignored here; a failing primitive leaves its
    // error on the printer's channel for the caller to read.
    aPrinter.BeginNonFiscal(document);
    const std::vector<std::string> lines = SplitTextLines(aText);
    for (size_t i = 0; i < lines.size(); ++i) {
        kReceiptMessageTextLine line;
        if (i == 0) {
            line.fEffects = EffectBit(le_bold);
            line.fSize = 2;
            line.fAlignment = la_center;
        } else {
            line.fSize = 1;
            line.fAlignment = la_left;
        }
        line.fValue = lines[i];
        // No receipt is passed, because these lines stand outside any fiscal receipt.
        aPrinter.PrintNormal(nullptr, line);
    }
    aPrinter.EndNonFiscal(document);
    return true;
}

}  // namespace zn
