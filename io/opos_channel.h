#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "types/currency.h"
#include "types/datetime.h"
#include "io/io_handler.h"

namespace zn {

class tZN_OposFiscalPrinter;

// A fiscal printer behind an OPOS control. Each wrapper logs the call it
// makes; those marked "checked" pass the OPOS result code through the result
// check, which records a failure in the error state with a readable text and
// answers false. The other wrappers answer true. The stream slots are not
// supported.
class kIOHandler_OPOS : public kIOHandler {
public:
    // With the platform's control.
    kIOHandler_OPOS(const kConnection* aConnection, const std::string& aDirectory, const std::string& aFileName);
    kIOHandler_OPOS(std::unique_ptr<tZN_OposFiscalPrinter> aControl, const kConnection* aConnection,
                    const std::string& aDirectory, const std::string& aFileName);
    // Disconnects first when connected.
    ~kIOHandler_OPOS() override;

    std::string ClassName() const override { return "kIOHandler_OPOS"; }
    // True after a Connect that did not raise, also when one of its steps
    // failed, so that the next Connect disconnects first.
    bool Connected() const override { return fConnected; }
    // Open, claim and enable; errors the control raises are logged and
    // answered with false.
    bool Connect() override;
    // Disable, release and close; errors the control raises are logged and
    // answered with false.
    bool Disconnect() override;
    void ClearBuffers() override {}
    bool Write(const std::string& aMessage) override;
    std::string ReadUpTo(const std::vector<uint8_t>& aChars) override;
    std::string ReadChars(int32_t aCharsNum) override;
    std::string ReadAll() override;
    std::string DecodeError(int32_t) override { return {}; }
    bool InputBufferContainsData() override;
    void SetParameter(const std::string&, const std::string&) override {}

    const std::string& DeviceName() const { return fDeviceName; }
    void SetDeviceName(const std::string& aValue) { fDeviceName = aValue; }

    // Checked wrappers. The item code is not sent to the printer. A quantity
    // is sent in thousandths, fraction dropped; one beyond the control's
    // 32-bit range raises.
    bool BeginFiscalReceipt();
    bool EndFiscalReceipt();
    bool PrintRecItem(const std::string& aCode, const std::string& aDescription, Currency aQuantity,
                      const std::string& aUOM, int32_t aVatCode, Currency aPrice, Currency aAmount);
    bool PrintRecItemVoid(const std::string& aCode, const std::string& aDescription, Currency aQuantity,
                          const std::string& aUOM, int32_t aVatCode, Currency aPrice, Currency aAmount);
    bool PrintRecRefund(const std::string& aCode, const std::string& aDescription, Currency aQuantity,
                        const std::string& aUOM, int32_t aVatCode, Currency aPrice, Currency aAmount);
    bool PrintRecItemAdjustment(int32_t aAdjType, const std::string& aDescription, Currency aAmount,
                                int32_t aVatCode);
    bool PrintRecSubtotal(Currency aAmount);
    bool PrintRecSubtotalAdjustment(int32_t aAdjType, const std::string& aDescription, Currency aAmount);
    bool PrintRecTotal(Currency aTotalAmount, Currency aPaymentAmount, const std::string& aDescription);
    bool PrintRecNotPaid(Currency aAmount, const std::string& aDescription);
    bool PrintRecMessage(const std::string& aText);
    bool PrintRecTaxid(const std::string& aTaxId);
    bool BeginNonFiscal();
    // On the receipt station.
    bool PrintNormal(const std::string& aText);
    bool EndNonFiscal();
    bool ResetPrinter();
    bool PrintXReport();
    bool PrintZReport();
    bool BeginTraining();
    bool EndTraining();
    // aOutput is empty when the call failed.
    bool GetData(int32_t aDataItem, int32_t aOptArgs, std::string& aOutput);
    // When the call fails aDate is the computer's current time; a date text
    // that is not "ddmmyyyyhhnn" raises.
    bool GetDate(TDateTime& aDate);
    bool SetDate(TDateTime aDateTime);
    // aData and aString take what the control answers.
    bool DirectIO(int32_t aCommand, int32_t& aData, std::string& aString);

    // Property wrappers: logged, not checked.
    bool GetCoverOpen(bool& aResult);
    bool GetDayOpened(bool& aResult);
    bool GetRecEmpty(bool& aResult);
    bool GetRecNearEnd(bool& aResult);
    bool GetTrainingModeActive(bool& aResult);
    bool PrinterState(int32_t& aPrinterState);
    bool RemainingFiscalMemory(int32_t& aRemainingFiscalMemory);
    // With aClear the trailer becomes aDescription; without, aDescription and
    // a line break are appended to it.
    bool SetAdditionalTrailerLine(const std::string& aDescription, bool aClear);
    bool SetPreLine(const std::string& aDescription);
    bool SetFiscalReceiptType(int32_t aReceiptType);

private:
    // Clears the error state; a code other than OPOS_SUCCESS is logged and
    // recorded with its name and the control's error string.
    bool CheckResult(int32_t aResultCode);
    bool ConnectSteps();
    bool DisconnectSteps();

    std::unique_ptr<tZN_OposFiscalPrinter> fOPOS;
    std::string fDeviceName;
    bool fConnected = false;
};

}  // namespace zn
