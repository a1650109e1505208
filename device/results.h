/*
 * Declares the plain result records that the exports fill and hand back, plus the VAT and
 * department rows that two of them carry as lists. The records have no behaviour beyond their
 * default member values. Only the PAY record adds anything more: two static helpers that forward
 * to the free decoders of its payment vocabularies. Every result record carries Error, ErrorText
 * and LogFileName.
 */
#pragma once

// Result records of the exports, one per request export. A value-initialised
// record holds the initial values of a request: everything zero, false or
// empty except Error, which starts true (and the PAY vocabularies, which
// start at their "other" values).

#include <cstdint>
#include <string>
#include <vector>

#include "types/currency.h"
#include "types/datetime.h"
#include "device/payment_defs.h"

namespace zn {

// One row of the GETVATTABLE list; Index is its only field with an initialiser, and Rate takes the
// Currency default.
struct _int_Vat {
    int32_t Index = 0;
    std::string Code;
    std::string Description;
    Currency Rate;
};

// One row of the GETDEPTTABLE list; every field except Index is free text, including the VAT code
// and the sales type.
struct _int_Dept {
    int32_t Index = 0;
    std::string Code;
    std::string Description;
    std::string VatCode;
    std::string SalesType;
    std::string EACode;
    std::string EADescription;
    std::string EAVATMode;
};

// Only this record has MessageText, a second text beside ErrorText; it starts empty while Error
// starts true.
struct _int_PRINTFR_result {
    TDateTime ReceiptDateTime = 0;
    std::string ReceiptNumber;
    std::string EJNumber;
    std::string EJClosingNumber;
    std::string DeviceSerialNumber;
    std::string ServerSerialNumber;
    std::string InvoiceNumber;
    TDateTime InvoiceDateTime = 0;
    std::string ReceiptText;
    std::string ReceiptImage;
    bool Error = true;
    std::string ErrorText;
    std::string MessageText;
    std::string LogFileName;
};

struct _int_PRINTXR_result {
    std::string XReportNumber;
    TDateTime XReportDateTime = 0;
    std::string EJNumber;
    std::string EJClosingNumber;
    std::string DeviceSerialNumber;
    std::string ServerSerialNumber;
    bool Error = true;
    std::string ErrorText;
    std::string LogFileName;
};

struct _int_PRINTZR_result {
    std::string ZReportNumber;
    TDateTime ZReportDateTime = 0;
    std::string EJNumber;
    std::string EJClosingNumber;
    std::string DeviceSerialNumber;
    std::string ServerSerialNumber;
    int32_t RemainingFiscalMemory = 0;
    // Currency members have no initialiser here, so their starting value is whatever the Currency
    // default constructor gives.
    Currency GrandTotalAmount;
    Currency GrandTotalRefundsAmount;
    Currency GrandTotalVoidsAmount;
    Currency DayTotalAmount;
    Currency DayDiscountsAmount;
    Currency DayReturnsAmount;
    Currency DayRefundsAmount;
    Currency DayVoidsAmount;
    int32_t DayReceiptsNumber = 0;
    int32_t DayRefundsNumber = 0;
    std::string Text;
    bool Error = true;
    std::string ErrorText;
    std::string LogFileName;
};

struct _int_PRINTNFR_result {
    TDateTime NFReceiptDateTime = 0;
    std::string NFReceiptNumber;
    bool Error = true;
    std::string ErrorText;
    std::string LogFileName;
};

// Records like this one hold nothing beyond the common three fields, so the outcome of the request
// is Error alone.
struct _int_REPRINTFR_result {
    bool Error = true;
    std::string ErrorText;
    std::string LogFileName;
};

struct _int_DISPLAY_result {
    bool Error = true;
    std::string ErrorText;
    std::string LogFileName;
};

struct _int_OPENDR_result {
    bool Error = true;
    std::string ErrorText;
    std::string LogFileName;
};

struct _int_GETDRSTATUS_result {
    // IsOpen starts false, so a record that is never filled reports a closed drawer alongside
    // Error true.
    bool IsOpen = false;
    bool Error = true;
    std::string ErrorText;
    std::string LogFileName;
};

struct _int_GETSTATUS_result {
    // All seven status flags start false and the three texts start empty, so a status that is
    // never filled reads as a closed day with no paper or cover problem.
    bool DayOpened = false;
    TDateTime DateTime = 0;
    bool PaperEnd = false;
    bool PaperNearEnd = false;
    bool CoverOpen = false;
    bool FiscalReceiptOpen = false;
    bool ReceiptOpen = false;
    bool TrainingMode = false;
    std::string FirmwareVersion;
    std::string SerialNumber;
    std::string FiscalMode;
    bool Error = true;
    std::string ErrorText;
    std::string LogFileName;
};

struct _int_SET_result {
    bool Error = true;
    std::string ErrorText;
    std::string LogFileName;
};

struct _int_SETDATETIME_result {
    TDateTime DateTime = 0;
    bool Error = true;
    std::string ErrorText;
    std::string LogFileName;
};

struct _int_OPEN_result {
    int32_t Handle = 0;
    bool Error = true;
    std::string ErrorText;
    std::string LogFileName;
};

struct _int_CLOSE_result {
    bool Error = true;
    std::string ErrorText;
    std::string LogFileName;
};

struct _int_EJREPORT_result {
    std::string Text;
    bool Error = true;
    std::string ErrorText;
    std::string LogFileName;
};

struct _int_GETVATTABLE_result {
    // The list starts empty; a filled record holds one _int_Vat per row.
    std::vector<_int_Vat> VATTable;
    bool Error = true;
    std::string ErrorText;
    std::string LogFileName;
};

struct _int_SETVATTABLE_result {
    bool Error = true;
    std::string ErrorText;
    std::string LogFileName;
};

struct _int_GETDEPTTABLE_result {
    std::vector<_int_Dept> DeptTable;
    bool Error = true;
    std::string ErrorText;
    std::string LogFileName;
};

struct _int_SETDEPTTABLE_result {
    bool Error = true;
    std::string ErrorText;
    std::string LogFileName;
};

struct _int_PAY_result {
    std::string DeviceId;
    TDateTime PaymentDateTime = 0;
    std::string PaymentNumber;
    Currency PaymentAmount;
    std::string PaymentCurrency;
    std::string MaskedPAN;
    std::string SerialNumber;
    // One payment enum is plain and the other is scoped, so their other values are spelt ptt_Other
    // and znPaymentNetwork::Other.
    znPaymentTransactionType TransactionType = ptt_Other;
    znPaymentNetwork PaymentNetwork = znPaymentNetwork::Other;
    std::string AuthCode;
    std::string TraceAuditId;
    Currency ExchangeRate;
    Currency PaymentAmountCurrency;
    std::string PaymentCurrencyCurrency;
    Currency TippedAmount;
    Currency RemainingBalance;
    int32_t NumberOfItems = 0;
    Currency SingleItemAmount;
    bool SignatureRequested = false;
    std::string CustomerCountryCode;
    std::string CardToken;
    std::string RefundReference;
    std::string ReceiptText;
    std::string CashierReceiptText;
    std::string RawResponse;
    bool Error = true;
    std::string ErrorText;
    std::string LogFileName;

    // The zn:: qualifier is needed because, inside the struct, the unqualified name finds this
    // static member first and the call would recurse.
    static std::string DecodeNetwork(znPaymentNetwork aPN) { return zn::DecodeNetwork(aPN); }
    static std::string DecodeTransactionType(znPaymentTransactionType aTT) {
        return zn::DecodeTransactionType(aTT);
    }
};

struct _int_GETLOTTERYRCPTSTATUS_result {
    // CorrectlySent starts false and is a separate flag from Error.
    bool CorrectlySent = false;
    std::string StatusCode;
    std::string StatusDescription;
    std::string ReferenceId;
    bool Error = true;
    std::string ErrorText;
    std::string LogFileName;
};

struct _int_GETEJFILES_result {
    // FilesCount starts at 0, so a record that is never filled reports no files.
    int32_t FilesCount = 0;
    bool Error = true;
    std::string ErrorText;
    std::string LogFileName;
};

}  // namespace zn
