/*
 * Out-of-line members of the receipt model: text made printable unless the owning receipt allows
 * special characters, line and payment totals, and the search for a request's root element.
 */
#include "documents/receipt.h"

#include "documents/krpt_util.h"
#include "documents/request_documents.h"

namespace zn {

std::string kReceiptLine::Printable(const std::string& aText) const {
    if (fOwner != nullptr && fOwner->fSupportSpecialChars) return aText;
    return krptUtil::NormalizeText(aText);
}

std::string kReceiptMessageTextLine::Value() const {
    // Either owner's flag passes the raw text through; with no owner at all the text is
    // normalized.
    if ((fOwner != nullptr && fOwner->fSupportSpecialChars) || (fNFOwner != nullptr && fNFOwner->fSupportSpecialChars)) {
        return fValue;
    }
    return krptUtil::NormalizeText(fValue);
}

Currency kReceiptPaymentLines::TotalAmount() const {
    Currency total;
    for (const auto& payment : *this) {
        // Change is skipped: payments of 50 and 20 with change of 5 total 70.
        if (payment->fPaymentType != Rpt_Change) total += payment->fAmount;
    }
    return total;
}

Currency kReceipt::GetCalculatedAmount() const {
    Currency total;
    for (const auto& line : fLines) total += line->GetAmount();
    return total;
}

pugi::xml_node RequestRootElement(const pugi::xml_node& aNode) {
    if (aNode.type() != pugi::node_document) return aNode;
    for (pugi::xml_node child = aNode.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element) return child;
    }
    return {};
}

}  // namespace zn
