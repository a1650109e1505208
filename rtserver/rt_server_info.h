#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "types/currency.h"
#include "types/datetime.h"

namespace zn {

// The RT server's answer to the last signed receipt.
class kRTServerReceiptInfo {
public:
    // Reads the answer document of a signing: the root element's children,
    // missing or empty ones as 0 or empty text. Without "Headers" the heading
    // lines of the previous answer stay. Raises on malformed XML and on
    // numbers that do not convert.
    void DeSerialize(const std::string& aXml);

    Currency fVATTotal;
    std::string fRTTillId;
    std::string fRTServerSerialNumber;
    std::string fRTSignature;
    int32_t fRTnDoc = 0;
    int32_t fRTzRep = 0;
    // Heading lines for the documents the device prints for the server.
    std::vector<std::string> fHeaders;
};

// The RT server's answer to the last X report or till closing.
class kRTServerTillReportInfo {
public:
    // Reads a till report; "zRepDateTime" must be an ISO date-time.
    void DeSerialize(const std::string& aXml);

    std::string fTillSerialNumber;
    std::string fServerSerialNumber;
    int32_t fnRecNumber = 0;
    int32_t fzRepNumber = 0;
    TDateTime fzRepDateTime = 0;
    Currency fDailyAmount;
    Currency fSalesAmount;
    Currency fVoidsAmount;
    Currency fRefundsAmount;
};

}  // namespace zn
