/*
 * Defines three kFiscalPrinterDevice report steps. The first opens the RT server till from the
 * handler's parameters. The second asks the RT server for an X report or a till close. The third
 * runs X or Z reports through the fiscal processor and then prints their text.
 */
#include "device/fiscal_printer_device.h"
#include "device/fiscal_processor_caller.h"
#include "device/receipt_printer_handler.h"
#include "documents/krpt_util.h"
#include "rtserver/rt_server_fp.h"

namespace zn {

void kFiscalPrinterDevice::OpenRTServerTill(kReceiptPrinterHandler& aHandler) {
    // Returns at once when the till is already open, so each report can call this first.
    if (fRTServer->TillOpened()) return;
    fIOHandler->Debug("RTServer:OpenTill", let_info);
    int32_t port = 0;
    // A port that does not parse as an integer is passed on as 0.
    if (!krptUtil::TryStrToInteger(aHandler.GetParameter("RTServerPort"), port)) port = 0;
    fRTServer->OpenTill(aHandler.GetParameter("RTServerHost"), port, aHandler.GetParameter("RTServerUser"),
                        aHandler.GetParameter("RTServerPassword"), aHandler.GetParameter("RTServerTillSerial"));
}

bool kFiscalPrinterDevice::RTServerTillReport(kReceiptPrinterHandler& aHandler, bool aCloseTill) {
    OpenRTServerTill(aHandler);
    fIOHandler->Debug(aCloseTill ? "RTServer:CloseTill" : "RTServer:XReport", let_info);
    if (!(aCloseTill ? fRTServer->CloseTill() : fRTServer->XReport())) return false;
    // The report info is stored only on success; after a failure, the info from an earlier report
    // stays in place.
    fRTServerTillReportInfo = fRTServer->TillReportInfo();
    return true;
}

bool kFiscalPrinterDevice::ProcessorReport(bool aZReport, std::string& aErrorMessage) {
    const bool ok = aZReport ? fProcessor->ProcessZReport(fXmlString, fCounters)
                             : fProcessor->ProcessXReport(fXmlString, fCounters);
    if (!ok) {
        aErrorMessage = fProcessor->fErrorMessage;
        return false;
    }
    fProcessor->PrintReport(fCounters.Text, *this);
    return true;
}

}  // namespace zn
