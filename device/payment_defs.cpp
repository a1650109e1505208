/*
 * Turns payment network and card-reading codes into short texts by using each enumeration value as
 * an index into a fixed table. A value past the end of a table falls back to "unrecognized" for
 * networks and to an empty text for transaction types.
 */
#include "device/payment_defs.h"

#include <array>
#include <string_view>

namespace zn {

namespace {

// Indexed by the enumeration value; Nexi has no text of its own.
constexpr std::array<std::string_view, 44> kNetworkTexts = {
    "bank",      "cheque",     "visa",      "amex",       "mastercard", "jcb",          "cup",
    "diners",    "maestro",    "NHS",       "edenred",    "day",        "sodexo",       "pellegrini",
    "bluticket", "jakala",     "miglunch",  "alipay",     "discover",   "doku",         "dragonpay",
    "molpay",    "vpay",       "amazonpay", "applepay",   "samsungpay", "paypal",       "yandex",
    "quiticket", "repas",      "ristomat",  "agape",      "lunchtime",  "quiwelfare",   "ep",
    "cir",       "gemeaz",     "satispay",  "jiffy",      "bitcoin",    "tinaba",       "scalapay",
    "unrecognized", "other"};

// The order follows znPaymentTransactionType; index 6 (ptt_RFID) is empty, so RFID decodes the
// same as an unknown value.
constexpr std::array<std::string_view, 8> kTransactionTypeTexts = {
    "CHIP", "MAGSTRIPE", "MANUAL", "CLESS", "CLESSMAGSTRIPE", "CLESSCHIP", "", "OTHER"};

}  // namespace

std::string DecodeNetwork(znPaymentNetwork aPN) {
    const auto index = static_cast<size_t>(aPN);
    // For example, Other (43) gives "other", and Nexi (42) lands on the "unrecognized" entry.
    return std::string(index < kNetworkTexts.size() ? kNetworkTexts[index] : "unrecognized");
}

std::string DecodeTransactionType(znPaymentTransactionType aTT) {
    const auto index = static_cast<size_t>(aTT);
    return std::string(index < kTransactionTypeTexts.size() ? kTransactionTypeTexts[index] : "");
}

}  // namespace zn
