/*
 * Builders of request XML text for the end-to-end tests. Sale, Payment and TrailerText make single
 * elements, and ReceiptXml holds each section as a string. Text joins the sections in a fixed
 * order with an empty Taxes. Values are inserted as given, without escaping.
 */
#pragma once

// Small receipt requests for the end-to-end tests.

#include <string>

namespace zn::test {

inline std::string Sale(const std::string& aDescription, const std::string& aPrice,
                        const std::string& aTaxCode = "2200", const std::string& aQuantity = "1") {
    // Amount repeats Price whatever the quantity, so a quantity above 1 still carries the one
    // price.
    return "<ProductSale><Description>" + aDescription + "</Description><Quantity>" + aQuantity +
           "</Quantity><Department>1</Department><TaxCode>" + aTaxCode + "</TaxCode><Price>" + aPrice +
           "</Price><Amount>" + aPrice + "</Amount></ProductSale>";
}

inline std::string Payment(const std::string& aType, const std::string& aAmount,
                           const std::string& aDescription = "PAGAMENTO", const std::string& aExtra = "") {
    return "<Payment><Type>" + aType + "</Type><Description>" + aDescription + "</Description><Amount>" +
           aAmount + "</Amount>" + aExtra + "</Payment>";
}

inline std::string TrailerText(const std::string& aValue, const std::string& aAlignment = "left") {
    return "<Text><Value>" + aValue + "</Value><Size>1</Size><Alignment>" + aAlignment + "</Alignment></Text>";
}

struct ReceiptXml {
    std::string type = "sale";
    std::string header;
    std::string references;
    std::string lines;
    std::string payments;
    std::string trailer;

    // header and references go in bare, so callers supply their own elements. lines, payments and
    // trailer are wrapped in their section tags.
    std::string Text() const {
        return "<Receipt><Type>" + type + "</Type>" + header + references + "<Lines>" + lines +
               "</Lines><Taxes/><Payments>" + payments + "</Payments><TrailerMessages>" + trailer +
               "</TrailerMessages></Receipt>";
    }
};

// A one-line sale of aPrice paid in cash.
inline ReceiptXml SimpleSale(const std::string& aPrice = "12.50") {
    ReceiptXml receipt;
    receipt.lines = Sale("ARTICOLO", aPrice);
    receipt.payments = Payment("cash", aPrice, "CONTANTI");
    return receipt;
}

}  // namespace zn::test
