#pragma once

#include <cstdint>
#include <string>

#include "documents/owned_list.h"
#include "documents/receipt_enums.h"

namespace zn {

class kReceipt;
class kNFReceipt;

// A message line of a receipt, of a non-fiscal receipt, or of the customer
// display (no owner). At most one of the two owners is set.
class kReceiptMessageLine {
public:
    kReceiptMessageLine(const kReceiptMessageLine&) = delete;
    kReceiptMessageLine& operator=(const kReceiptMessageLine&) = delete;
    virtual ~kReceiptMessageLine() = default;

    // The text as handed out; only text lines make it printable.
    virtual std::string Value() const { return fValue; }

    kReceipt* const fOwner = nullptr;
    kNFReceipt* const fNFOwner = nullptr;
    znReceiptMessageLineAlignment fAlignment = la_none;
    std::string fValue;
    znReceiptSection fSection = rs_lead;

protected:
    kReceiptMessageLine() = default;
    explicit kReceiptMessageLine(kReceipt* aOwner) : fOwner(aOwner) {}
    explicit kReceiptMessageLine(kNFReceipt* aNFOwner) : fNFOwner(aNFOwner) {}
};

class kReceiptMessageTextLine : public kReceiptMessageLine {
public:
    kReceiptMessageTextLine() = default;
    explicit kReceiptMessageTextLine(kReceipt* aOwner) : kReceiptMessageLine(aOwner) {}
    explicit kReceiptMessageTextLine(kNFReceipt* aNFOwner) : kReceiptMessageLine(aNFOwner) {}

    // Unchanged when the owner supports special characters, otherwise printable.
    std::string Value() const override;

    int32_t fSize = 0;
    znReceiptMessageLineEffectSet fEffects = 0;
};

class kReceiptMessageBarcodeLine : public kReceiptMessageLine {
public:
    kReceiptMessageBarcodeLine() = default;
    explicit kReceiptMessageBarcodeLine(kReceipt* aOwner) : kReceiptMessageLine(aOwner) {}
    explicit kReceiptMessageBarcodeLine(kNFReceipt* aNFOwner) : kReceiptMessageLine(aNFOwner) {}

    znReceiptMessageBarcodeType fBarcodeType = bt_EAN13;
    bool fHRI = false;
    int32_t fQRCodeMinVersion = 1;
};

// Its value is the image reference: a file path or a resource name.
class kReceiptMessageImageLine : public kReceiptMessageLine {
public:
    kReceiptMessageImageLine() = default;
    explicit kReceiptMessageImageLine(kReceipt* aOwner) : kReceiptMessageLine(aOwner) {}
    explicit kReceiptMessageImageLine(kNFReceipt* aNFOwner) : kReceiptMessageLine(aNFOwner) {}

    znReceiptMessageImageSource fSource = is_Resource;
};

class kReceiptMessageLines : public kOwnedList<kReceiptMessageLine> {};

}  // namespace zn
