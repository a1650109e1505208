/*
 * A test double of the fiscal printer that records every receipt primitive into fCalls, inherited
 * from kRecordingDevice. Each entry adds a detail that tells lines apart: the description, the
 * amount to two decimals, or the message value. fFailAt can make a named primitive fail at its
 * n-th call. Every override goes through Call, which records first and then counts down the
 * failure entry. fOnBegin lets a test change the print sequence once the receipt is open.
 * GetReceiptContent returns fJournalText and keeps the reference it was asked for.
 */
#pragma once

#include <functional>
#include <map>
#include <string>

#include "device/recording_device.h"
#include "types/error.h"
#include "documents/receipt.h"
#include "documents/request_documents.h"

namespace zn::testing {

// The recording device with the receipt primitives told apart by line, a
// primitive that fails at its n-th call (with or without a channel error),
// and the answers of the document readers.
class kEngineDevice : public kRecordingDevice {
public:
    using kRecordingDevice::kRecordingDevice;

    // atCall is lowered on each call of the primitive, and only the call that brings it to zero
    // fails. recordError sets a channel error, so the caller reads "<name> refused".
    struct Failure {
        int atCall = 1;
        bool recordError = true;
    };
    // Keyed by the bare primitive name without its detail, so "PrintRecItem" counts calls across
    // all item lines.
    std::map<std::string, Failure> fFailAt;
    // Run inside BeginFiscalReceipt, after recording it.
    std::function<void(kEngineDevice&)> fOnBegin;
    std::string fJournalText = "RIGA 1\r\nRIGA 2\r\n";
    // GetReceiptContent raises this message when it is not empty.
    std::string fContentError;
    kReceiptReference fContentReference;

    bool BeginFiscalReceipt(kReceipt&) override {
        // Recorded before the hook runs, and the hook runs even when the opening itself was made
        // to fail.
        const bool ok = Call("BeginFiscalReceipt");
        if (fOnBegin) fOnBegin(*this);
        return ok;
    }
    bool EndFiscalReceipt(kReceipt&) override { return Call("EndFiscalReceipt"); }
    bool PrintRecItem(kReceipt&, kReceiptLineProductSale& aLine) override {
        return Call("PrintRecItem", aLine.Description());
    }
    bool PrintRecText(kReceipt&, kReceiptLineText& aLine) override { return Call("PrintRecText", aLine.Description()); }
    bool PrintRecTotal(kReceipt&, kReceiptPaymentLine& aPayment) override {
        return Call("PrintRecTotal", aPayment.fAmount.ToFixed(2));
    }
    bool PrintRecMessageText(kReceipt&, kReceiptMessageTextLine& aLine) override {
        return Call("PrintRecMessageText", aLine.Value());
    }
    bool PrintRecMessageBarcode(kReceipt&, kReceiptMessageBarcodeLine& aLine) override {
        return Call("PrintRecMessageBarcode", aLine.fValue);
    }
    bool GetLastDocumentInfo(TDateTime& aDateTime, std::string& aNumber, std::string& aEJNumber,
                             std::string& aEJClosingNumber, std::string& aSerialNumber) override {
        // The fixed answers are written before Call, so they are filled even when
        // GetLastDocumentInfo is made to fail.
        aDateTime = 45000.75;
        aNumber = "42";
        aEJNumber = "0";
        aEJClosingNumber = "7";
        aSerialNumber = "99MEY000123";
        return Call("GetLastDocumentInfo");
    }
    bool GetReceiptContent(kReceiptReference& aReference, std::string& aText) override {
        // The reference and text are stored before the throw, so a test can inspect them when
        // fContentError raises; in that case no GetReceiptContent entry is recorded.
        fContentReference = aReference;
        aText = fJournalText;
        if (!fContentError.empty()) throw Error(fContentError);
        return Call("GetReceiptContent");
    }

private:
    // Example: with fFailAt["PrintRecItem"] = {2, false}, the first call goes from 2 to 1 and
    // passes. The second goes to 0 and returns false with no error set. A third goes to -1 and
    // passes again.
    bool Call(const std::string& aName, const std::string& aDetail = "") {
        // An empty detail records the bare name, with no trailing space.
        fCalls.push_back(aDetail.empty() ? aName : aName + " " + aDetail);
        auto failure = fFailAt.find(aName);
        if (failure != fFailAt.end() && --failure->second.atCall == 0) {
            if (failure->second.recordError) fIOHandler->SetCustomError(5, aName + " refused");
            return false;
        }
        return true;
    }
};

}  // namespace zn::testing
