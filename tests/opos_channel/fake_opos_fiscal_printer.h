/*
 * Stands in for the OPOS fiscal printer control, so a channel can be driven without hardware, and
 * records what it is asked in a FakeOposState owned by the test. The fake holds only a reference
 * to that state, so the state must outlive the channel that owns the fake. A test can rescript or
 * inspect the state at any time, even replace it wholesale. Each command method and property
 * setter goes through Call, which appends a "Name arg|arg" line, throws when the method is marked
 * raising, and otherwise returns the scripted result or OPOS_SUCCESS. Property reads answer state
 * fields directly and are not recorded.
 */
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "types/error.h"
#include "platform/opos_fiscal_printer.h"

namespace zn::testing {

// What a fake control answers and what it was asked. The test keeps it; the
// channel owns the control that points to it.
struct FakeOposState {
    // Every call and property change, in order, arguments joined by "|".
    std::vector<std::string> calls;
    // Result code by method name; absent ones answer OPOS_SUCCESS.
    std::map<std::string, int32_t> results;
    // Method whose call raises an error with the message "control failure".
    std::string raising;
    // Answered by ResultCode(), independently of the per-method results map. A test sets it where
    // a setter does not take and the channel has to ask the control why.
    int32_t resultCode = OPOS_SUCCESS;
    int32_t resultCodeExtended = 0;
    std::string errorString = "boom";
    bool enabled = false;
    // Setting DeviceEnabled to true / to false does not take.
    bool refuseEnable = false;
    bool refuseDisable = false;

    // Copied into the outputs of GetDate and GetData before the call is recorded, so they arrive
    // even when the scripted result is a failure.
    std::string date;
    std::string data;
    // Handed back by DirectIO in its in/out parameters after the incoming values have been
    // recorded.
    int32_t directIOData = 0;
    std::string directIOString;

    // Read-only property values, answered by the getters below without recording a call.
    bool coverOpen = false;
    bool dayOpened = false;
    bool recEmpty = false;
    bool recNearEnd = false;
    bool trainingModeActive = false;
    int32_t printerState = 0;
    int32_t remainingFiscalMemory = 0;
    std::string additionalTrailer;
};

class FakeOposFiscalPrinter : public tZN_OposFiscalPrinter {
public:
    // Keeps only a reference; the state itself is not copied.
    explicit FakeOposFiscalPrinter(FakeOposState& aState) : fState(aState) {}

    int32_t Open(const std::string& aDeviceName) override { return Call("Open", {aDeviceName}); }
    int32_t ClaimDevice(int32_t aTimeout) override { return Call("ClaimDevice", {std::to_string(aTimeout)}); }
    bool DeviceEnabled() const override { return fState.enabled; }
    // The attempt is recorded first and applied only if the matching refuse flag is clear, so a
    // test can see the attempt while DeviceEnabled() keeps its old value.
    void SetDeviceEnabled(bool aValue) override {
        // If SetDeviceEnabled is the raising method, Call throws here and enabled is left as it
        // was.
        Call("SetDeviceEnabled", {aValue ? "true" : "false"});
        if (!(aValue ? fState.refuseEnable : fState.refuseDisable)) {
            fState.enabled = aValue;
        }
    }
    int32_t ReleaseDevice() override { return Call("ReleaseDevice", {}); }
    int32_t Close() override { return Call("Close", {}); }

    int32_t ResultCode() const override { return fState.resultCode; }
    int32_t ResultCodeExtended() const override { return fState.resultCodeExtended; }
    std::string ErrorString() const override { return fState.errorString; }

    int32_t BeginFiscalReceipt(bool aPrintHeader) override { return Call("BeginFiscalReceipt", {Text(aPrintHeader)}); }
    int32_t EndFiscalReceipt(bool aPrintHeader) override { return Call("EndFiscalReceipt", {Text(aPrintHeader)}); }
    int32_t PrintRecItem(const std::string& aDescription, Currency aPrice, int32_t aQuantity, int32_t aVatInfo,
                         Currency aUnitPrice, const std::string& aUnitName) override {
        return Call("PrintRecItem", {aDescription, Text(aPrice), std::to_string(aQuantity), std::to_string(aVatInfo),
                                     Text(aUnitPrice), aUnitName});
    }
    int32_t PrintRecItemVoid(const std::string& aDescription, Currency aPrice, int32_t aQuantity, int32_t aVatInfo,
                             Currency aUnitPrice, const std::string& aUnitName) override {
        return Call("PrintRecItemVoid", {aDescription, Text(aPrice), std::to_string(aQuantity),
                                         std::to_string(aVatInfo), Text(aUnitPrice), aUnitName});
    }
    int32_t PrintRecRefund(const std::string& aDescription, Currency aAmount, int32_t aVatInfo) override {
        return Call("PrintRecRefund", {aDescription, Text(aAmount), std::to_string(aVatInfo)});
    }
    int32_t PrintRecItemAdjustment(int32_t aAdjustmentType, const std::string& aDescription, Currency aAmount,
                                   int32_t aVatInfo) override {
        return Call("PrintRecItemAdjustment",
                    {std::to_string(aAdjustmentType), aDescription, Text(aAmount), std::to_string(aVatInfo)});
    }
    int32_t PrintRecSubtotal(Currency aAmount) override { return Call("PrintRecSubtotal", {Text(aAmount)}); }
    int32_t PrintRecSubtotalAdjustment(int32_t aAdjustmentType, const std::string& aDescription,
                                       Currency aAmount) override {
        return Call("PrintRecSubtotalAdjustment", {std::to_string(aAdjustmentType), aDescription, Text(aAmount)});
    }
    int32_t PrintRecTotal(Currency aTotal, Currency aPayment, const std::string& aDescription) override {
        return Call("PrintRecTotal", {Text(aTotal), Text(aPayment), aDescription});
    }
    int32_t PrintRecNotPaid(const std::string& aDescription, Currency aAmount) override {
        return Call("PrintRecNotPaid", {aDescription, Text(aAmount)});
    }
    int32_t PrintRecMessage(const std::string& aMessage) override { return Call("PrintRecMessage", {aMessage}); }
    int32_t PrintRecTaxID(const std::string& aTaxID) override { return Call("PrintRecTaxID", {aTaxID}); }

    int32_t BeginNonFiscal() override { return Call("BeginNonFiscal", {}); }
    int32_t PrintNormal(int32_t aStation, const std::string& aData) override {
        return Call("PrintNormal", {std::to_string(aStation), aData});
    }
    int32_t EndNonFiscal() override { return Call("EndNonFiscal", {}); }

    int32_t ResetPrinter() override { return Call("ResetPrinter", {}); }
    int32_t PrintXReport() override { return Call("PrintXReport", {}); }
    int32_t PrintZReport() override { return Call("PrintZReport", {}); }
    int32_t BeginTraining() override { return Call("BeginTraining", {}); }
    int32_t EndTraining() override { return Call("EndTraining", {}); }

    // aData is filled before Call, so it holds the scripted data even on a failing result or when
    // Call throws.
    int32_t GetData(int32_t aDataItem, int32_t aOptArgs, std::string& aData) override {
        aData = fState.data;
        return Call("GetData", {std::to_string(aDataItem), std::to_string(aOptArgs)});
    }
    int32_t GetDate(std::string& aDate) override {
        aDate = fState.date;
        return Call("GetDate", {});
    }
    int32_t SetDate(const std::string& aDate) override { return Call("SetDate", {aDate}); }
    int32_t DirectIO(int32_t aCommand, int32_t& aData, std::string& aString) override {
        // The incoming number and string are recorded before being overwritten with the scripted
        // outputs; if Call throws, the outputs stay as they came in.
        const int32_t result = Call("DirectIO", {std::to_string(aCommand), std::to_string(aData), aString});
        aData = fState.directIOData;
        aString = fState.directIOString;
        return result;
    }

    bool CoverOpen() const override { return fState.coverOpen; }
    bool DayOpened() const override { return fState.dayOpened; }
    bool RecEmpty() const override { return fState.recEmpty; }
    bool RecNearEnd() const override { return fState.recNearEnd; }
    bool TrainingModeActive() const override { return fState.trainingModeActive; }
    int32_t PrinterState() const override { return fState.printerState; }
    int32_t RemainingFiscalMemory() const override { return fState.remainingFiscalMemory; }

    std::string AdditionalTrailer() const override { return fState.additionalTrailer; }
    // Stored after recording, so AdditionalTrailer() answers the last value set; if Call throws,
    // the old trailer stays.
    void SetAdditionalTrailer(const std::string& aValue) override {
        Call("SetAdditionalTrailer", {aValue});
        fState.additionalTrailer = aValue;
    }
    void SetPreLine(const std::string& aValue) override { Call("SetPreLine", {aValue}); }
    void SetFiscalReceiptType(int32_t aValue) override { Call("SetFiscalReceiptType", {std::to_string(aValue)}); }

private:
    static std::string Text(bool aValue) { return aValue ? "true" : "false"; }
    // ToGeneral drops trailing zeros, so an amount of 12.50 is recorded as 12.5.
    static std::string Text(Currency aValue) { return aValue.ToGeneral(); }

    // Const because only the referenced state changes, never the fake itself. The line is recorded
    // before the raise and result checks, so even a raising call appears in calls. Arguments
    // follow the name after a space and are joined by '|'; a call with none is just its name, e.g.
    // "ClaimDevice 2500" or "Close".
    int32_t Call(const std::string& aName, const std::vector<std::string>& aArguments) const {
        std::string call = aName;
        for (size_t i = 0; i < aArguments.size(); ++i) {
            call += (i == 0 ? " " : "|") + aArguments[i];
        }
        fState.calls.push_back(call);
        if (fState.raising == aName) {
            throw Error("control failure");
        }
        // Scripted results persist across calls until the test resets the state.
        const auto result = fState.results.find(aName);
        return result != fState.results.end() ? result->second : OPOS_SUCCESS;
    }

    FakeOposState& fState;
};

}  // namespace zn::testing
