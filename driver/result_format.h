#pragma once

// Text of the result fragments: sibling elements without a root element or
// declaration, each followed by CR LF unless stated otherwise, the last one
// (LogFileName) never.

#include <string>
#include <string_view>

#include "types/currency.h"
#include "device/results.h"

namespace zn {

// Replaces & < > " ' by their entities; nothing else changes.
std::string EscapeXml(std::string_view aText);
// Shortest general form with '.' whatever the locale: 12.5, 10, 0, -0.25.
std::string CurrencyToText(Currency aValue);
// The same form with the decimal separator of the user's locale.
std::string LocaleCurrencyToText(Currency aValue);

std::string FormatFragment(const _int_PRINTFR_result& aResult);
std::string FormatFragment(const _int_PRINTXR_result& aResult);
std::string FormatFragment(const _int_PRINTZR_result& aResult);
std::string FormatFragment(const _int_PRINTNFR_result& aResult);
std::string FormatFragment(const _int_REPRINTFR_result& aResult);
std::string FormatFragment(const _int_DISPLAY_result& aResult);
std::string FormatFragment(const _int_OPENDR_result& aResult);
std::string FormatFragment(const _int_GETDRSTATUS_result& aResult);
std::string FormatFragment(const _int_GETSTATUS_result& aResult);
std::string FormatFragment(const _int_SET_result& aResult);
std::string FormatFragment(const _int_SETDATETIME_result& aResult);
std::string FormatFragment(const _int_OPEN_result& aResult);
std::string FormatFragment(const _int_CLOSE_result& aResult);
std::string FormatFragment(const _int_EJREPORT_result& aResult);
std::string FormatFragment(const _int_GETVATTABLE_result& aResult);
std::string FormatFragment(const _int_SETVATTABLE_result& aResult);
std::string FormatFragment(const _int_GETDEPTTABLE_result& aResult);
std::string FormatFragment(const _int_SETDEPTTABLE_result& aResult);
std::string FormatFragment(const _int_PAY_result& aResult);
std::string FormatFragment(const _int_GETLOTTERYRCPTSTATUS_result& aResult);
std::string FormatFragment(const _int_GETEJFILES_result& aResult);

}  // namespace zn
