/*
 * Asks the printer through direct-IO command 9218 for the lottery transmission state of one
 * receipt and stores the decoded answer in fLotteryReceiptStatus. A receipt issued by another
 * device is answered locally, without sending a request.
 */
#include <string>

#include "types/format_number.h"
#include "documents/krpt_util.h"
#include "documents/request_documents.h"
#include "fpmate/answer_fields.h"
#include "fpmate/fiscal_printer_epsfpxml.h"

namespace zn {

namespace {

// Maps the two-digit state to an Italian text; only state 03 includes the error code, and an
// unknown state is shown in brackets.
std::string TransmissionStateText(const std::string& aState, const std::string& aCode) {
    if (aState == "00") return "Ok";
    if (aState == "01") return "Da Inviare";
    if (aState == "02") return "Da Inviare: non ancora raggiunto il limite di invio";
    if (aState == "03") return "Respinto: codice di errore " + aCode;
    if (aState == "04") return "Respinto: codice di errore non disponibile";
    if (aState == "05") {
        return "Documento Commerciale non trovato o Codice Lotteria non specificato nel Documento";
    }
    return "Stato sconosciuto: [" + aState + "]";
}

}  // namespace

bool kFiscalPrinter_EPSFPXML::GetLotteryReceiptStatus(kReceiptReference& aReference) {
    // True is returned because a status was filled in, even though nothing was sent.
    if (aReference.fDeviceSerialNumber != fSerialNumber) {
        fLotteryReceiptStatus.CorrectlySent = false;
        fLotteryReceiptStatus.StatusCode = "XXXXX";
        fLotteryReceiptStatus.StatusDescription = "Documento emesso da un dispositivo differente";
        // The reference of an earlier query belongs to another receipt.
        fLotteryReceiptStatus.ReferenceId.clear();
        return true;
    }
    const std::string closing = Num4("EJClosingNumber", krptUtil::StrToInteger(aReference.fEJClosingNumber));
    const std::string number = Num4("ReceiptNumber", krptUtil::StrToInteger(aReference.fReceiptNumber));
    const std::string day = FormatDateField("ReceiptDateTime", aReference.fReceiptDateTime, 2, false);
    // The request is the serial number fixed to 8 characters, then the closing and receipt numbers
    // formatted by Num4, the receipt day, and "00".
    const std::string data = FixedText(aReference.fDeviceSerialNumber, 8) + closing + number + day + "00";
    if (!DirectIO("9218", data, "GetLotteryReceiptStatus")) {
        return false;
    }
    const std::string& answer = fDirectIOResponseData;
    // State, code and reference are read at positions 23, 25 and 30 with lengths 2, 5 and 50; only
    // state 00 counts as correctly sent.
    const std::string state = AnswerField(answer, 23, 2);
    const std::string code = AnswerField(answer, 25, 5);
    fLotteryReceiptStatus.CorrectlySent = state == "00";
    fLotteryReceiptStatus.StatusCode = code;
    fLotteryReceiptStatus.ReferenceId = AnswerField(answer, 30, 50);
    fLotteryReceiptStatus.StatusDescription = TransmissionStateText(state, code);
    return true;
}

}  // namespace zn
