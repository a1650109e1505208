/*
 * On POSIX the factory returns a control with no service behind it. Every method that answers a
 * result code returns OPOS_E_NOSERVICE, status properties read false or zero, and setters do
 * nothing. ErrorString names the cause, so callers take their ordinary error path.
 */
#include "platform/opos_fiscal_printer.h"

namespace zn {

namespace {

// There is no OPOS here: the control has no service object behind it.
class tZN_UnavailableOposFiscalPrinter : public tZN_OposFiscalPrinter {
public:
    // Open already fails, so a caller that stops at the first error code never reaches
    // ClaimDevice.
    int32_t Open(const std::string&) override { return OPOS_E_NOSERVICE; }
    int32_t ClaimDevice(int32_t) override { return OPOS_E_NOSERVICE; }
    // Enabling is ignored, so the property stays false after SetDeviceEnabled(true).
    bool DeviceEnabled() const override { return false; }
    void SetDeviceEnabled(bool) override {}
    int32_t ReleaseDevice() override { return OPOS_E_NOSERVICE; }
    int32_t Close() override { return OPOS_E_NOSERVICE; }

    // Matches what every method returns, so a caller that reads ResultCode after a call sees the
    // same code.
    int32_t ResultCode() const override { return OPOS_E_NOSERVICE; }
    // There is no extended code, since OPOS_E_EXTENDED is never returned.
    int32_t ResultCodeExtended() const override { return 0; }
    // The text a host sees when it asks why the last call failed.
    std::string ErrorString() const override { return "OPOS is not available on this system"; }

    int32_t BeginFiscalReceipt(bool) override { return OPOS_E_NOSERVICE; }
    int32_t EndFiscalReceipt(bool) override { return OPOS_E_NOSERVICE; }
    int32_t PrintRecItem(const std::string&, Currency, int32_t, int32_t, Currency, const std::string&) override {
        return OPOS_E_NOSERVICE;
    }
    int32_t PrintRecItemVoid(const std::string&, Currency, int32_t, int32_t, Currency, const std::string&) override {
        return OPOS_E_NOSERVICE;
    }
    int32_t PrintRecRefund(const std::string&, Currency, int32_t) override { return OPOS_E_NOSERVICE; }
    int32_t PrintRecItemAdjustment(int32_t, const std::string&, Currency, int32_t) override {
        return OPOS_E_NOSERVICE;
    }
    int32_t PrintRecSubtotal(Currency) override { return OPOS_E_NOSERVICE; }
    int32_t PrintRecSubtotalAdjustment(int32_t, const std::string&, Currency) override { return OPOS_E_NOSERVICE; }
    int32_t PrintRecTotal(Currency, Currency, const std::string&) override { return OPOS_E_NOSERVICE; }
    int32_t PrintRecNotPaid(const std::string&, Currency) override { return OPOS_E_NOSERVICE; }
    int32_t PrintRecMessage(const std::string&) override { return OPOS_E_NOSERVICE; }
    int32_t PrintRecTaxID(const std::string&) override { return OPOS_E_NOSERVICE; }

    int32_t BeginNonFiscal() override { return OPOS_E_NOSERVICE; }
    int32_t PrintNormal(int32_t, const std::string&) override { return OPOS_E_NOSERVICE; }
    int32_t EndNonFiscal() override { return OPOS_E_NOSERVICE; }

    int32_t ResetPrinter() override { return OPOS_E_NOSERVICE; }
    int32_t PrintXReport() override { return OPOS_E_NOSERVICE; }
    int32_t PrintZReport() override { return OPOS_E_NOSERVICE; }
    int32_t BeginTraining() override { return OPOS_E_NOSERVICE; }
    int32_t EndTraining() override { return OPOS_E_NOSERVICE; }

    int32_t GetData(int32_t, int32_t, std::string&) override { return OPOS_E_NOSERVICE; }
    int32_t GetDate(std::string&) override { return OPOS_E_NOSERVICE; }
    int32_t SetDate(const std::string&) override { return OPOS_E_NOSERVICE; }
    int32_t DirectIO(int32_t, int32_t&, std::string&) override { return OPOS_E_NOSERVICE; }

    // Every status flag reads false, so a caller never sees an open cover or low paper here, only
    // the NOSERVICE results of its calls.
    bool CoverOpen() const override { return false; }
    bool DayOpened() const override { return false; }
    bool RecEmpty() const override { return false; }
    bool RecNearEnd() const override { return false; }
    bool TrainingModeActive() const override { return false; }
    // Zero state and zero remaining fiscal memory, neither of which means anything without a
    // device.
    int32_t PrinterState() const override { return 0; }
    int32_t RemainingFiscalMemory() const override { return 0; }

    // No trailer is kept: a value that is set is dropped, and reading it returns an empty string.
    std::string AdditionalTrailer() const override { return {}; }
    void SetAdditionalTrailer(const std::string&) override {}
    void SetPreLine(const std::string&) override {}
    void SetFiscalReceiptType(int32_t) override {}
};

}  // namespace

// Each call makes a new, independent object, and none of these objects hold state.
std::unique_ptr<tZN_OposFiscalPrinter> CreateOposFiscalPrinter() {
    return std::make_unique<tZN_UnavailableOposFiscalPrinter>();
}

}  // namespace zn
