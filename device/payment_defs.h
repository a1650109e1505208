#pragma once

#include <cstdint>
#include <string>

namespace zn {

// Card and voucher circuit of an EFT-POS payment. Scoped because several
// value names (Other, Day, EP ...) are too common for the namespace.
enum class znPaymentNetwork : uint8_t {
    Bank,
    Cheque,
    Visa,
    Amex,
    Mastercard,
    JCB,
    CUP,
    Diners,
    Maestro,
    NHS,
    Edenred,
    Day,
    Sodexo,
    Pellegrini,
    BluTicket,
    Jakala,
    MIGLunch,
    AliPay,
    Discover,
    Doku,
    DragonPay,
    MolPay,
    VPay,
    AmazonPay,
    ApplePay,
    SamsungPay,
    Paypal,
    Yandex,
    QuiTicket,
    Repas,
    Ristomat,
    Agape,
    LunchTime,
    QuiWelfare,
    EP,
    CIR,
    Gemeaz,
    Satispay,
    Jiffy,
    Bitcoin,
    Tinaba,
    Scalapay,
    Nexi,
    Other
};

// How the card was read.
enum znPaymentTransactionType : uint8_t {
    ptt_Chip,
    ptt_MagStripe,
    ptt_Manual,
    ptt_Cless,
    ptt_ClessMagStripe,
    ptt_ClessChip,
    ptt_RFID,
    ptt_Other
};

// Result texts; "unrecognized" for Nexi and for any value outside the list.
std::string DecodeNetwork(znPaymentNetwork aPN);
// Result texts; ptt_RFID (and any value outside the list) gives "".
std::string DecodeTransactionType(znPaymentTransactionType aTT);

}  // namespace zn
