/*
 * ZNRP_EPSFPXML_20: fiscal-printer driver library for Italian RT printers
 * that speak the fpmate XML protocol.
 *
 * Every export but VERSION takes one XML request and answers an XML result
 * fragment in *aOutput, an error text in *aErrorMessage and 0 (success) or
 * -1 (failure). VERSION takes a driver name and always answers 0.
 *
 * Strings are BSTRs: UTF-16 code units preceded by a 4-byte length in bytes
 * and followed by a zero unit. The library never frees or changes aXml. The
 * two outputs are allocated with SysAllocStringLen; the caller owns them and
 * releases them with SysFreeString. An empty text is delivered as NULL.
 * A NULL aOutput or aErrorMessage pointer is skipped.
 */
#ifndef ZNRP_ZNRP_H
#define ZNRP_ZNRP_H

#include "znrp/znrp_bstr.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZN_DECLARE_EXPORT(name) \
    ZN_EXPORT int16_t ZN_STDCALL name(BSTR aXml, BSTR* aOutput, BSTR* aErrorMessage)

ZN_DECLARE_EXPORT(PRINTFR);
ZN_DECLARE_EXPORT(REPRINTFR);
ZN_DECLARE_EXPORT(PRINTXR);
ZN_DECLARE_EXPORT(PRINTZR);
ZN_DECLARE_EXPORT(PRINTNFR);
ZN_DECLARE_EXPORT(DISPLAY);
ZN_DECLARE_EXPORT(OPENDR);
ZN_DECLARE_EXPORT(GETDRSTATUS);
ZN_DECLARE_EXPORT(GETSTATUS);
ZN_DECLARE_EXPORT(SET);
ZN_DECLARE_EXPORT(SETDATETIME);
ZN_DECLARE_EXPORT(OPEN);
ZN_DECLARE_EXPORT(CLOSE);
ZN_DECLARE_EXPORT(EJREPORT);
ZN_DECLARE_EXPORT(GETVATTABLE);
ZN_DECLARE_EXPORT(SETVATTABLE);
ZN_DECLARE_EXPORT(GETDEPTTABLE);
ZN_DECLARE_EXPORT(SETDEPTTABLE);
ZN_DECLARE_EXPORT(PAY);
ZN_DECLARE_EXPORT(GETLOTTERYRCPTSTATUS);
ZN_DECLARE_EXPORT(GETEJFILES);

/* aXml holds the driver name; always returns 0. */
ZN_DECLARE_EXPORT(VERSION);

#ifdef __cplusplus
}
#endif

#endif
