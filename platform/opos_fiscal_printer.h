#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "types/currency.h"

namespace zn {

// OPOS result codes the channel needs by name.
constexpr int32_t OPOS_SUCCESS = 0;
constexpr int32_t OPOS_E_NOSERVICE = 104;
constexpr int32_t OPOS_E_EXTENDED = 114;

// Station number of the receipt station.
constexpr int32_t FPTR_S_RECEIPT = 2;

// The OPOS (UnifiedPOS) fiscal printer control: the methods and properties
// the OPOS channel calls. Methods answer the OPOS result code; the control may
// also raise an error of its own. Amounts are OPOS currency values, which
// have the same four fixed decimals as Currency.
class tZN_OposFiscalPrinter {
public:
    virtual ~tZN_OposFiscalPrinter() = default;

    virtual int32_t Open(const std::string& aDeviceName) = 0;
    virtual int32_t ClaimDevice(int32_t aTimeout) = 0;
    virtual bool DeviceEnabled() const = 0;
    virtual void SetDeviceEnabled(bool aValue) = 0;
    virtual int32_t ReleaseDevice() = 0;
    virtual int32_t Close() = 0;

    // Result code of the last method call or property change.
    virtual int32_t ResultCode() const = 0;
    virtual int32_t ResultCodeExtended() const = 0;
    virtual std::string ErrorString() const = 0;

    virtual int32_t BeginFiscalReceipt(bool aPrintHeader) = 0;
    virtual int32_t EndFiscalReceipt(bool aPrintHeader) = 0;
    virtual int32_t PrintRecItem(const std::string& aDescription, Currency aPrice, int32_t aQuantity,
                                 int32_t aVatInfo, Currency aUnitPrice, const std::string& aUnitName) = 0;
    virtual int32_t PrintRecItemVoid(const std::string& aDescription, Currency aPrice, int32_t aQuantity,
                                     int32_t aVatInfo, Currency aUnitPrice, const std::string& aUnitName) = 0;
    virtual int32_t PrintRecRefund(const std::string& aDescription, Currency aAmount, int32_t aVatInfo) = 0;
    virtual int32_t PrintRecItemAdjustment(int32_t aAdjustmentType, const std::string& aDescription,
                                           Currency aAmount, int32_t aVatInfo) = 0;
    virtual int32_t PrintRecSubtotal(Currency aAmount) = 0;
    virtual int32_t PrintRecSubtotalAdjustment(int32_t aAdjustmentType, const std::string& aDescription,
                                               Currency aAmount) = 0;
    virtual int32_t PrintRecTotal(Currency aTotal, Currency aPayment, const std::string& aDescription) = 0;
    virtual int32_t PrintRecNotPaid(const std::string& aDescription, Currency aAmount) = 0;
    virtual int32_t PrintRecMessage(const std::string& aMessage) = 0;
    virtual int32_t PrintRecTaxID(const std::string& aTaxID) = 0;

    virtual int32_t BeginNonFiscal() = 0;
    virtual int32_t PrintNormal(int32_t aStation, const std::string& aData) = 0;
    virtual int32_t EndNonFiscal() = 0;

    virtual int32_t ResetPrinter() = 0;
    virtual int32_t PrintXReport() = 0;
    virtual int32_t PrintZReport() = 0;
    virtual int32_t BeginTraining() = 0;
    virtual int32_t EndTraining() = 0;

    virtual int32_t GetData(int32_t aDataItem, int32_t aOptArgs, std::string& aData) = 0;
    // The printer's clock as "ddmmyyyyhhnn".
    virtual int32_t GetDate(std::string& aDate) = 0;
    virtual int32_t SetDate(const std::string& aDate) = 0;
    virtual int32_t DirectIO(int32_t aCommand, int32_t& aData, std::string& aString) = 0;

    virtual bool CoverOpen() const = 0;
    virtual bool DayOpened() const = 0;
    virtual bool RecEmpty() const = 0;
    virtual bool RecNearEnd() const = 0;
    virtual bool TrainingModeActive() const = 0;
    virtual int32_t PrinterState() const = 0;
    virtual int32_t RemainingFiscalMemory() const = 0;

    virtual std::string AdditionalTrailer() const = 0;
    virtual void SetAdditionalTrailer(const std::string& aValue) = 0;
    virtual void SetPreLine(const std::string& aValue) = 0;
    virtual void SetFiscalReceiptType(int32_t aValue) = 0;
};

// The control of this platform. Where there is no OPOS, every call answers
// OPOS_E_NOSERVICE with the error string "OPOS is not available on this
// system", so a host asking for an OPOS printer gets an honest error.
std::unique_ptr<tZN_OposFiscalPrinter> CreateOposFiscalPrinter();

}  // namespace zn
