/*
 * Plugin libraries of ZNRP_EPSFPXML_20: the RT server signing library and the
 * external receipt processor. The driver loads them at run time and calls the
 * entry points below by name; a plugin exports them as plain C symbols.
 *
 * File names. Hosts configure Windows names: the driver parameter
 * "RTServerDriver" + ".dll" (default "ZNRS_EPSRT90_20.dll") names the signing
 * library, the parameter "Processor" the processor. A name ending in ".dll"
 * is tried with ".so" in its place first, then as given; a relative name is
 * taken from the host process's current directory.
 *
 * Strings. Every text is a BSTR (see znrp_bstr.h): UTF-16, length-prefixed.
 * "in" strings belong to the driver; the plugin must not free or keep them.
 * "out" strings are NULL before the call; the plugin allocates them with the
 * driver's exported SysAllocStringLen (or leaves them NULL for an empty
 * text) and the driver releases them with SysFreeString. A plugin gets these
 * two functions from the driver library: link it against
 * libZNRP_EPSFPXML_20.so (the loader then binds it to the driver instance
 * already in the process).
 *
 * Results. A 16-bit signed integer: 0 success, anything else failure; an
 * error text may come back in aErrorMessage. Entry points must not let C++
 * exceptions escape. Calls come one at a time, from the thread of the
 * host's driver call.
 */
#ifndef ZNRP_ZNRP_PLUGINS_H
#define ZNRP_ZNRP_PLUGINS_H

#include "znrp/znrp_bstr.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * RT server signing library. OPENTILL, SIGNRECEIPT and CLOSETILL are
 * required, XREPORT optional.
 *
 * SIGNRECEIPT receives the receipt as a printerFiscalReceipt document
 * (beginFiscalReceipt, printRecItem, printRecTotal ... endFiscalReceipt) and
 * answers in aXmlReceiptInfo a document whose root element (any name) holds
 * VATTotal, ServerSerialNumber, TillId, Signature, nDoc, zRep and optionally
 * Headers with one child element per heading line.
 *
 * CLOSETILL and XREPORT answer a till report whose root element holds
 * DailyTotal, DailySales, DailyVoids, DailyRefunds, TillSerialNumber,
 * ServerSerialNumber, nRecNumber, zRepNumber and zRepDateTime
 * (yyyy-mm-ddThh:nn:ss). Amounts use "." as the decimal separator (the
 * regional one is accepted too). A successful CLOSETILL or XREPORT leaves
 * the till closed: the driver opens it again before its next use.
 */
typedef int16_t(ZN_STDCALL* tRTServer_OPENTILL)(BSTR aBaseAddress, int32_t aPort, BSTR aUserName,
                                                  BSTR aPassword, BSTR aTillId, BSTR* aErrorMessage);
typedef int16_t(ZN_STDCALL* tRTServer_SIGNRECEIPT)(BSTR aXmlReceipt, BSTR* aXmlReceiptInfo, BSTR* aErrorMessage);
typedef int16_t(ZN_STDCALL* tRTServer_CLOSETILL)(BSTR* aXmlReceiptInfo, BSTR* aErrorMessage);
typedef int16_t(ZN_STDCALL* tRTServer_XREPORT)(BSTR* aXReportInfo, BSTR* aErrorMessage);

/*
 * External receipt processor. Every entry point is optional: "OPEN",
 * "PROCESSRECEIPT", "PROCESSXREPORT", "PROCESSZREPORT", "PROCESSGETSTATUS".
 * aXmlIn is the whole request text of the host's call (OPEN, PRINTFR,
 * PRINTXR, PRINTZR, GETSTATUS).
 *
 * PROCESSRECEIPT answers the request to print instead (the whole request,
 * driver section included). PROCESSXREPORT and PROCESSZREPORT answer a
 * document whose root element holds GrandTotalAmount,
 * GrandTotalRefundsAmount, GrandTotalVoidsAmount, DayTotalAmount,
 * DayDiscountsAmount, DayReturnsAmount, DayRefundsAmount, DayVoidsAmount
 * (amounts with "."), DayReceiptsNumber, DayRefundsNumber, ReportNumber,
 * ReportDateTime (yyyy-mm-ddThh:nn:ss) and Text (the report to print, lines
 * separated by line breaks; the first line is printed bold and centred).
 * PROCESSGETSTATUS answers DayOpened, DateTime, TrainingMode,
 * FirmwareVersion, SerialNumber and FiscalMode; an absent element replaces
 * the printer's value with false, 0 or empty text.
 */
typedef int16_t(ZN_STDCALL* znFP_OpenProcessor)(BSTR aXmlIn, int32_t* aHandle, BSTR* aErrorMessage);
typedef int16_t(ZN_STDCALL* znFP_ProcessReceipt)(BSTR aXmlIn, BSTR* aXmlOut, BSTR* aErrorMessage);
typedef int16_t(ZN_STDCALL* znFP_ProcessXZReport)(BSTR aXmlIn, BSTR* aXmlOut, BSTR* aErrorMessage);
typedef int16_t(ZN_STDCALL* znFP_ProcessGetStatus)(BSTR aXmlIn, BSTR* aXmlOut, BSTR* aErrorMessage);

#ifdef __cplusplus
}
#endif

#endif
