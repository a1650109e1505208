#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/currency.h"
#include "base/datetime.h"

namespace zn {

// The RT server's answer to the last signed receipt.
class kRTServerReceiptInfo {
public:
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
