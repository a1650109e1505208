/*
 * Supplies a test-only printer whose failures are set from the request, so frame tests can make
 * connecting, disconnecting and start-up fail on demand. kIOHandler_Scripted extends the test
 * channel and reads its script from the connection's printer name. kTestPrinterDevice reads the
 * "InitFails" parameter when it is built and decides in Init whether to throw, and which kind of
 * exception. Its static counters record how many devices were built and how many are still alive,
 * so tests can check that every device opened was also destroyed. Every printing and query
 * operation is a stub with a fixed answer.
 */
#pragma once

// A printer class for the frame tests, registered under its own driver name
// in the test program only. Its channel (connection type "spool") follows a
// script given as the printer name; its start-up work follows the
// parameter "InitFails".

#include <atomic>
#include <stdexcept>
#include <string>

#include "types/error.h"
#include "device/fiscal_printer_device.h"
#include "device/receipt_printer_handler.h"
#include "io_base/test_channel.h"

namespace zn::testing {

inline constexpr const char* kTestDriver = "ZN_TEST_DRIVER";
inline constexpr const char* kTestDriverVersion = "Version 9.99 - 01/02/2030";

// "refuse": Connect fails on the channel's error state.
// "raise-on-close": Disconnect raises.
class kIOHandler_Scripted : public kIOHandler_Test {
public:
    // The script is the connection's printer name taken as it stands; any value other than
    // "refuse" or "raise-on-close" leaves the channel acting as the plain test channel.
    kIOHandler_Scripted(const kConnection& aConnection, const std::string& aDirectory, const std::string& aFileName)
        : kIOHandler_Test(&aConnection, aDirectory, aFileName), fScript(aConnection.PrinterName()) {}

    // With "refuse", the test channel's own connect never runs.
    bool Connect() override {
        if (fScript != "refuse") return kIOHandler_Test::Connect();
        // Runs only the base handler's connect step, then puts error -1 "Connection refused" on
        // the channel and answers false, so callers see a failed connect with a readable error
        // state.
        kIOHandler::Connect();
        SetCustomError(-1, "Connection refused");
        return false;
    }
    bool Disconnect() override {
        // The throw leaves the test channel's disconnect undone and reaches whatever code is
        // closing the device.
        if (fScript == "raise-on-close") throw Error("Disconnect raised");
        return kIOHandler_Test::Disconnect();
    }

private:
    // Fixed at construction; no method changes it.
    std::string fScript;
};

class kTestPrinterDevice : public kFiscalPrinterDevice {
public:
    // The parameter is read once, here; later changes to the handler's parameters do not affect
    // Init.
    explicit kTestPrinterDevice(kReceiptPrinterHandler& aHandler)
        : kFiscalPrinterDevice(aHandler), fInitFails(aHandler.GetParameter("InitFails")) {
        // sCreated only ever grows, while sAlive is lowered again in the destructor, so after
        // every device is gone sAlive is back to its value before they were built.
        ++sCreated;
        ++sAlive;
    }
    ~kTestPrinterDevice() override { --sAlive; }

    // Atomic, so a test can read both counters from any thread without a data race.
    static inline std::atomic<int> sCreated = 0;
    static inline std::atomic<int> sAlive = 0;

    // Each value raises a different kind of exception: "zn" the project's Error, "std" a standard
    // exception, "other" a thrown int that derives from neither. Any other value, empty included,
    // lets start-up succeed.
    bool Init() override {
        if (fInitFails == "zn") throw Error("Init failed");
        if (fInitFails == "std") throw std::logic_error("bad state");
        if (fInitFails == "other") throw 42;
        return true;
    }

    // Fills only day-opened, firmware, serial number and fiscal mode; the date and the other flags
    // keep whatever values the caller passed in.
    bool GetStatus(bool& aDayOpened, TDateTime&, bool&, bool&, bool&, bool&, bool&, bool&,
                   std::string& aFirmwareVersion, std::string& aSerialNumber, std::string& aFiscalMode) override {
        aDayOpened = true;
        aFirmwareVersion = "1.0";
        aSerialNumber = "TEST0001";
        aFiscalMode = "RT";
        return true;
    }

    // Each stub below succeeds without reading or changing its arguments.
    bool BeginNonFiscal(kNFReceipt&) override { return true; }
    bool PrintNormal(kReceipt*, kReceiptMessageTextLine&) override { return true; }
    bool PrintBarcode(kReceipt&, kReceiptMessageBarcodeLine&) override { return true; }
    bool PrintImage(kReceipt&, kReceiptMessageImageLine&) override { return true; }
    bool EndNonFiscal(kNFReceipt&) override { return true; }
    bool BeginFiscalReceipt(kReceipt&) override { return true; }
    bool EndFiscalReceipt(kReceipt&) override { return true; }
    bool PrintRecItem(kReceipt&, kReceiptLineProductSale&) override { return true; }
    bool PrintRecRefund(kReceipt&, kReceiptLineProductReturn&) override { return true; }
    bool PrintRecVoucherSale(kReceipt&, kReceiptLineVoucherSale&) override { return true; }
    bool PrintRecVoucherRedeem(kReceipt&, kReceiptLineVoucherRedeem&) override { return true; }
    bool PrintRecGiftCardSale(kReceipt&, kReceiptLineGiftCardSale&) override { return true; }
    bool PrintRecGiftCardRedeem(kReceipt&, kReceiptLineGiftCardRedeem&) override { return true; }
    bool PrintRecCollectAmount(kReceipt&, kReceiptLineCollectAmount&) override { return true; }
    bool PrintRecText(kReceipt&, kReceiptLineText&) override { return true; }
    bool PrintRecSubtotal(kReceipt&, kReceiptLineSubtotal&) override { return true; }
    bool PrintRecDiscountAmount(kReceipt&, kReceiptLineDiscountAmount&) override { return true; }
    bool PrintRecDiscountPercentage(kReceipt&, kReceiptLineDiscountPercentage&) override { return true; }
    bool PrintRecSubtotalDiscountAmount(kReceipt&, kReceiptLineDiscountAmountOnSubTotal&) override { return true; }
    bool PrintRecSubtotalDiscountPercentage(kReceipt&, kReceiptLineDiscountPercentageOnSubTotal&) override {
        return true;
    }
    bool PrintRecMarkupAmount(kReceipt&, kReceiptLineMarkupAmount&) override { return true; }
    bool PrintRecMarkupPercentage(kReceipt&, kReceiptLineMarkupPercentage&) override { return true; }
    bool PrintRecSubtotalMarkupAmount(kReceipt&, kReceiptLineMarkupAmountOnSubTotal&) override { return true; }
    bool PrintRecSubtotalMarkupPercentage(kReceipt&, kReceiptLineMarkupPercentageOnSubTotal&) override {
        return true;
    }
    bool PrintRecTotal(kReceipt&, kReceiptPaymentLine&) override { return true; }
    bool PrintRecMessageText(kReceipt&, kReceiptMessageTextLine&) override { return true; }
    bool PrintRecMessageBarcode(kReceipt&, kReceiptMessageBarcodeLine&) override { return true; }
    bool ResetPrinter() override { return true; }
    bool PrintXReport(kXReport&) override { return true; }
    bool PrintZReport(kZReport*) override { return true; }
    bool GetLastDocumentInfo(TDateTime&, std::string&, std::string&, std::string&, std::string&) override {
        return true;
    }
    bool GetRemainingFiscalMemory(int32_t&) override { return true; }
    bool GetDrawerStatus(int32_t, bool&) override { return true; }
    bool GetDateTime(TDateTime&) override { return true; }
    bool SetDateTime(TDateTime) override { return true; }
    bool SetTrainingMode(bool) override { return true; }
    bool GetVatTable() override { return true; }
    bool SetVatTable(kVatTable&) override { return true; }
    bool GetEATable() override { return true; }
    bool SetEATable(kEconomicActivityTable&) override { return true; }
    bool GetDeptTable() override { return true; }
    bool SetDeptTable(kDeptTable&) override { return true; }
    // The one stub of this class that answers false.
    bool ReservedOperation() override { return false; }
    bool ClearDisplay() override { return true; }
    bool WriteDisplay(kReceiptMessageLines&) override { return true; }
    bool OpenDrawer(int32_t) override { return true; }
    bool AuthorizePayment(kPaymentReceipt&) override { return true; }
    bool ReprintReceipt(kReceiptReference&) override { return true; }
    bool EJReportZReports(znEJReportDestination, std::string&, TDateTime, TDateTime) override { return true; }
    bool EJReportFiscalReceipts(znEJReportDestination, int32_t, TDateTime, TDateTime, int32_t,
                                std::string&) override {
        return true;
    }
    bool EJReportNonFiscalReceipts(znEJReportDestination, int32_t, TDateTime, TDateTime, int32_t,
                                   std::string&) override {
        return true;
    }
    bool EJReportCreditNotes(znEJReportDestination, int32_t, TDateTime, TDateTime, int32_t, std::string&) override {
        return true;
    }
    bool EJReportInvoices(znEJReportDestination, int32_t, TDateTime, TDateTime, int32_t, std::string&) override {
        return true;
    }
    bool GetEJFiles(znEJFilesRequestType, const std::string&, TDateTime, TDateTime, int32_t&) override {
        return true;
    }
    bool IsReady() override { return true; }
    bool IsDayOpen() override { return true; }
    bool GetLotteryReceiptStatus(kReceiptReference&) override { return true; }
    bool GetReceiptContent(kReceiptReference&, std::string&) override { return true; }

private:
    // Compared in Init against "zn", "std" and "other".
    std::string fInitFails;
};

}  // namespace zn::testing
