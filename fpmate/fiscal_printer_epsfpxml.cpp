/*
 * Sets up the fpmate fiscal printer driver. The constructor declares the printer's capabilities
 * and line sizes and takes the printer password. It then points the HTTP channel at the printer's
 * CGI service, with an XML content type, a user agent and a minimum read timeout. Init writes the
 * start-up printer settings.
 */
#include "fpmate/fiscal_printer_epsfpxml.h"

#include "types/error.h"
#include "device/receipt_printer_handler.h"
#include "documents/xml_document.h"
#include "io/http_client.h"
#include "io/http_channel.h"

namespace zn {

namespace {

// Lower bound, in milliseconds, for the channel's read timeout; a longer configured timeout is
// kept as it is.
constexpr int32_t kMinimumReadTimeout = 7000;
constexpr const char* kUserAgent = "Zenal QBX Driver";

}  // namespace

kFiscalPrinter_EPSFPXML::kFiscalPrinter_EPSFPXML(kReceiptPrinterHandler& aHandler)
    : kFiscalPrinterDevice(aHandler) {
    fCapabilities.Include(fpc_SetDate);
    fCapabilities.Include(fpc_ReturnPractice);
    fCapabilities.Include(fpc_NoFiscalReceipt);
    fCapabilities.Include(fpc_ReadMemory);
    fCapabilities.Include(fpc_Invoice);
    fCapabilities.Include(fpc_VoidReceipt);
    fCapabilities.Include(fpc_NegativeAmountReceipt);
    fCapabilities.Include(fpc_NegativePartialAmountReceipt);
    fCapabilities.Include(fpc_SupportZeroLineAmount);
    fCapabilities.Include(fpc_PrintHeaderOnNonFiscalReceipt);
    fLineLength = 46;
    fDisplayLineCount = 2;
    fDisplayLineLength = 20;

    // An empty or missing LocalPassword parameter falls back to the built-in default below.
    fLocalPassword = aHandler.GetParameter("LocalPassword");
    if (fLocalPassword.empty()) {
        fLocalPassword = "80716";
    }

    fXmlResponse = std::make_unique<pugi::xml_document>();

    // The printer is only reachable through its web service.
    fIOHandlerHTTP = dynamic_cast<kIOHandler_HTTP*>(fIOHandler.get());
    // Any channel other than kIOHandler_HTTP is refused here, before any URL or header is set.
    if (fIOHandlerHTTP == nullptr) {
        throw Error("Connection Type " + ConnectionTypeToken(aHandler.fConnection.ConnectionType()) +
                    " is not supported by the fpmate printer: use http");
    }
    // The CGI path and device id are appended to whatever URL the channel already holds.
    fIOHandlerHTTP->SetURL(fIOHandlerHTTP->URL() + "/cgi-bin/fpmate.cgi" + "?devid=local_printer");
    fIOHandlerHTTP->SetContentType("text/xml; charset=UTF-8");
    fIOHandlerHTTP->HttpClient().SetUserAgent(kUserAgent);
    if (fIOHandler->ReadTimeout() < kMinimumReadTimeout) {
        fIOHandler->SetReadTimeout(kMinimumReadTimeout);
    }
}

kFiscalPrinter_EPSFPXML::~kFiscalPrinter_EPSFPXML() = default;

bool kFiscalPrinter_EPSFPXML::Init() {
    // A failed write is left on the channel; the start-up goes on.
    SetS14Value(11, "1");
    SetS14Value(13, "0");
    SetS15Value(27, "00");
    SetS14Value(58, "0");
    SetS14Value(59, "0");
    // The RT server day checks run only when an RT server is active; Init reports true either way.
    if (fRTServerActive) {
        CheckRTServerDay();
    }
    return true;
}

}  // namespace zn
