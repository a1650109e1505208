/*
 * BSTR strings of ZNRP_EPSFPXML_20 and of its plugin libraries: UTF-16 code
 * units preceded by a 4-byte length in bytes and followed by a zero unit,
 * allocated with SysAllocStringLen and released with SysFreeString. NULL is
 * the empty text. On Windows these are OLEAUT32's; elsewhere the driver
 * library exports its own.
 */
#ifndef ZNRP_ZNRP_BSTR_H
#define ZNRP_ZNRP_BSTR_H

#include <stdint.h>

#if defined(_WIN32)
/* Windows: the system's BSTRs of OLEAUT32, which host and library share. */
#include <windows.h>
#include <oleauto.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)

#define ZN_STDCALL __stdcall
/* The library's exports come from its .def file under their plain names. */
#if defined(ZN_BUILDING_LIBRARY)
#define ZN_EXPORT
#else
#define ZN_EXPORT __declspec(dllimport)
#endif

#else

#define ZN_STDCALL
#define ZN_EXPORT __attribute__((visibility("default")))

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

#endif

#ifdef __cplusplus
}
#endif

#endif
