#pragma once

#include <pugixml.hpp>
#include <string>
#include <vector>

#include "tools/fpmate-sim/printer_core.h"
#include "tools/fpmate-sim/soap.h"

namespace fpmate {

// printerFiscalReport: printXReport, printZReport and printXZReport.
Answer ProcessReports(PrinterCore& aCore, const pugi::xml_node& aRoot);

// The day's report as printed: the daily closing when aClosing, the reading otherwise.
std::vector<std::string> FinancialReport(const PrinterCore& aCore, bool aClosing, int aZNumber,
                                         PrinterTime aTime);
// The daily takings document of the open day for closing aZNumber.
std::string DailyTakingsXml(const PrinterCore& aCore, int aZNumber, PrinterTime aTime);

}  // namespace fpmate
