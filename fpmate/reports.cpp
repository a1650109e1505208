#include "base/error.h"
#include "fpmate/fiscal_printer_epsfpxml.h"

// The reports and journal reads are not built yet: each one refuses instead
// of answering counters or journal text it never read.

namespace zn {

bool kFiscalPrinter_EPSFPXML::PrintXReport(kXReport&) {
    throw Error("PrintXReport not implemented");
}

bool kFiscalPrinter_EPSFPXML::PrintZReport(kZReport*) {
    throw Error("PrintZReport not implemented");
}

bool kFiscalPrinter_EPSFPXML::EJReportZReports(znEJReportDestination, std::string&, TDateTime, TDateTime) {
    throw Error("EJReportZReports not implemented");
}

bool kFiscalPrinter_EPSFPXML::EJReportFiscalReceipts(znEJReportDestination, int32_t, TDateTime, TDateTime, int32_t,
                                                     std::string&) {
    throw Error("EJReportFiscalReceipts not implemented");
}

bool kFiscalPrinter_EPSFPXML::EJReportNonFiscalReceipts(znEJReportDestination, int32_t, TDateTime, TDateTime,
                                                        int32_t, std::string&) {
    throw Error("EJReportNonFiscalReceipts not implemented");
}

bool kFiscalPrinter_EPSFPXML::EJReportCreditNotes(znEJReportDestination, int32_t, TDateTime, TDateTime, int32_t,
                                                  std::string&) {
    throw Error("EJReportCreditNotes not implemented");
}

bool kFiscalPrinter_EPSFPXML::EJReportInvoices(znEJReportDestination, int32_t, TDateTime, TDateTime, int32_t,
                                               std::string&) {
    throw Error("EJReportInvoices not implemented");
}

bool kFiscalPrinter_EPSFPXML::GetEJFiles(znEJFilesRequestType, const std::string&, TDateTime, TDateTime,
                                         int32_t&) {
    throw Error("GetEJFiles not implemented");
}

bool kFiscalPrinter_EPSFPXML::GetReceiptContent(kReceiptReference&, std::string&) {
    throw Error("GetReceiptContent not implemented");
}

}  // namespace zn
