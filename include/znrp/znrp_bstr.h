/*
 * BSTR strings of ZNRP_EPSFPXML_20 and of its plugin libraries: UTF-16 code
 * units preceded by a 4-byte length in bytes and followed by a zero unit,
 * allocated with SysAllocStringLen and released with SysFreeString. NULL is
 * the empty text.
 */
#ifndef ZNRP_ZNRP_BSTR_H
#define ZNRP_ZNRP_BSTR_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32) && !defined(_WIN64)
#define ZN_STDCALL __stdcall
#else
#define ZN_STDCALL
#endif

#if defined(_WIN32)
#define ZN_EXPORT __declspec(dllexport)
#else
#define ZN_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
typedef char16_t OLECHAR;
#else
typedef uint16_t OLECHAR;
#endif
typedef OLECHAR* BSTR;

ZN_EXPORT BSTR ZN_STDCALL SysAllocStringLen(const OLECHAR* aText, uint32_t aLength);
ZN_EXPORT BSTR ZN_STDCALL SysAllocString(const OLECHAR* aText);
ZN_EXPORT void ZN_STDCALL SysFreeString(BSTR aText);
ZN_EXPORT uint32_t ZN_STDCALL SysStringLen(BSTR aText);

#ifdef __cplusplus
}
#endif

#endif
