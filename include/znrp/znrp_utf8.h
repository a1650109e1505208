/*
 * UTF-8 helpers for a host of ZNRP_EPSFPXML_20, header-only, for C99 and C++.
 *
 * The library is loaded at run time; its BSTRs are made and released with
 * the library's own SysAllocStringLen, SysFreeString and SysStringLen (on
 * Windows, OLEAUT32's, which the library uses too), so that host and library
 * share one allocator.
 *
 *   ZnrpLibrary lib;
 *   ZnrpAnswer answer;
 *   if (znrp_load(&lib, "libZNRP_EPSFPXML_20.so") != 0) ...  (lib.error says why)
 *   znrp_call(&lib, "GETSTATUS", requestUtf8, &answer);
 *   ... answer.result, answer.output, answer.error (UTF-8, never NULL) ...
 *   znrp_answer_free(&answer);
 *   znrp_unload(&lib);
 *
 * Invalid UTF-8 and unpaired surrogates become U+FFFD.
 */
#ifndef ZNRP_ZNRP_UTF8_H
#define ZNRP_ZNRP_UTF8_H

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#if defined(_WIN32)
/* BSTR, OLECHAR and OLEAUT32's Sys* functions. */
#include <windows.h>
#define ZNRP_CALL WINAPI
#else
#include <dlfcn.h>

#include "znrp/znrp_bstr.h"
#define ZNRP_CALL ZN_STDCALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef int16_t(ZNRP_CALL* ZnrpExport)(BSTR aXml, BSTR* aOutput, BSTR* aErrorMessage);

typedef struct ZnrpLibrary {
    void* handle;
    BSTR(ZNRP_CALL* alloc)(const OLECHAR*, uint32_t);
    void(ZNRP_CALL* release)(BSTR);
    uint32_t(ZNRP_CALL* length)(BSTR);
    /* Why the last znrp_load or znrp_call failed; empty after a success. */
    char error[256];
} ZnrpLibrary;

/* An export's answer: malloc'd UTF-8 texts, empty rather than NULL. */
typedef struct ZnrpAnswer {
    int16_t result;
    char* output;
    char* error;
} ZnrpAnswer;

static inline void znrp_set_error_(ZnrpLibrary* aLib, const char* aWhat, const char* aName) {
    size_t used = 0;
    const char* parts[2];
    size_t i;
    parts[0] = aWhat;
    parts[1] = aName != NULL ? aName : "";
    for (i = 0; i < 2; ++i) {
        size_t n = strlen(parts[i]);
        if (n > sizeof aLib->error - 1 - used) n = sizeof aLib->error - 1 - used;
        memcpy(aLib->error + used, parts[i], n);
        used += n;
    }
    aLib->error[used] = '\0';
}

#if defined(_WIN32)
static inline void* znrp_open_module_(const char* aPath) { return (void*)LoadLibraryA(aPath); }
static inline void znrp_close_module_(void* aModule) { FreeLibrary((HMODULE)aModule); }
/* The library imports OLEAUT32, so it is loaded once the library is. */
static inline void* znrp_string_module_(void* aLibrary) {
    (void)aLibrary;
    return (void*)GetModuleHandleA("oleaut32.dll");
}
#else
static inline void* znrp_open_module_(const char* aPath) { return dlopen(aPath, RTLD_NOW | RTLD_LOCAL); }
static inline void znrp_close_module_(void* aModule) { dlclose(aModule); }
static inline void* znrp_string_module_(void* aLibrary) { return aLibrary; }
#endif

/* Stores the address of aName into the function pointer at aTarget; 0 when
 * found. Copied, not cast, so that ISO C's pedantic mode stays quiet. */
static inline int znrp_bind_(void* aTarget, void* aModule, const char* aName) {
#if defined(_WIN32)
    const FARPROC address = GetProcAddress((HMODULE)aModule, aName);
#else
    void* const address = dlsym(aModule, aName);
#endif
    if (address == NULL) return -1;
    memcpy(aTarget, &address, sizeof address);
    return 0;
}

/* Loads the library at aPath; 0 on success, -1 with aLib->error set. */
static inline int znrp_load(ZnrpLibrary* aLib, const char* aPath) {
    void* strings;
    memset(aLib, 0, sizeof *aLib);
    aLib->handle = znrp_open_module_(aPath);
    if (aLib->handle == NULL) {
        znrp_set_error_(aLib, "cannot load ", aPath);
        return -1;
    }
    strings = znrp_string_module_(aLib->handle);
    if (strings == NULL || znrp_bind_(&aLib->alloc, strings, "SysAllocStringLen") != 0 ||
        znrp_bind_(&aLib->release, strings, "SysFreeString") != 0 ||
        znrp_bind_(&aLib->length, strings, "SysStringLen") != 0) {
        znrp_set_error_(aLib, "no BSTR functions for ", aPath);
        znrp_close_module_(aLib->handle);
        aLib->handle = NULL;
        return -1;
    }
    return 0;
}

static inline void znrp_unload(ZnrpLibrary* aLib) {
    if (aLib->handle != NULL) znrp_close_module_(aLib->handle);
    aLib->handle = NULL;
}

/* Decodes the code point at aText[*aPos] and advances *aPos; an invalid
 * sequence gives U+FFFD and advances by one byte. */
static inline uint32_t znrp_decode_utf8_(const unsigned char* aText, size_t aSize, size_t* aPos) {
    const unsigned char lead = aText[*aPos];
    size_t extra;
    size_t i;
    uint32_t cp;
    uint32_t min;
    if (lead < 0x80) {
        *aPos += 1;
        return lead;
    }
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        cp = lead & 0x1Fu;
        min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        cp = lead & 0x0Fu;
        min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        cp = lead & 0x07u;
        min = 0x10000;
    } else {
        *aPos += 1;
        return 0xFFFD;
    }
    if (extra >= aSize - *aPos) {
        *aPos += 1;
        return 0xFFFD;
    }
    for (i = 1; i <= extra; ++i) {
        const unsigned char c = aText[*aPos + i];
        if ((c & 0xC0) != 0x80) {
            *aPos += 1;
            return 0xFFFD;
        }
        cp = (cp << 6) | (c & 0x3Fu);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        *aPos += 1;
        return 0xFFFD;
    }
    *aPos += extra + 1;
    return cp;
}

/* Writes the UTF-16 units of aUtf8 to aUnits (when not NULL); answers their count. */
static inline size_t znrp_utf8_to_units_(const char* aUtf8, size_t aSize, OLECHAR* aUnits) {
    const unsigned char* text = (const unsigned char*)aUtf8;
    size_t pos = 0;
    size_t count = 0;
    while (pos < aSize) {
        const uint32_t cp = znrp_decode_utf8_(text, aSize, &pos);
        if (cp >= 0x10000) {
            if (aUnits != NULL) {
                aUnits[count] = (OLECHAR)(0xD800 + ((cp - 0x10000) >> 10));
                aUnits[count + 1] = (OLECHAR)(0xDC00 + ((cp - 0x10000) & 0x3FF));
            }
            count += 2;
        } else {
            if (aUnits != NULL) aUnits[count] = (OLECHAR)cp;
            count += 1;
        }
    }
    return count;
}

/* A BSTR of the library holding aUtf8 (NULL is the empty text); release it
 * with aLib->release. NULL when out of memory. */
static inline BSTR znrp_to_bstr(const ZnrpLibrary* aLib, const char* aUtf8) {
    const size_t size = aUtf8 != NULL ? strlen(aUtf8) : 0;
    const size_t count = znrp_utf8_to_units_(aUtf8, size, NULL);
    BSTR text;
    if (count > UINT32_MAX / sizeof(OLECHAR) - 8) return NULL;
    text = aLib->alloc(NULL, (uint32_t)count);
    if (text != NULL) znrp_utf8_to_units_(aUtf8, size, text);
    return text;
}

static inline size_t znrp_put_utf8_(char* aOut, uint32_t aCp) {
    if (aCp < 0x80) {
        aOut[0] = (char)aCp;
        return 1;
    }
    if (aCp < 0x800) {
        aOut[0] = (char)(0xC0 | (aCp >> 6));
        aOut[1] = (char)(0x80 | (aCp & 0x3F));
        return 2;
    }
    if (aCp < 0x10000) {
        aOut[0] = (char)(0xE0 | (aCp >> 12));
        aOut[1] = (char)(0x80 | ((aCp >> 6) & 0x3F));
        aOut[2] = (char)(0x80 | (aCp & 0x3F));
        return 3;
    }
    aOut[0] = (char)(0xF0 | (aCp >> 18));
    aOut[1] = (char)(0x80 | ((aCp >> 12) & 0x3F));
    aOut[2] = (char)(0x80 | ((aCp >> 6) & 0x3F));
    aOut[3] = (char)(0x80 | (aCp & 0x3F));
    return 4;
}

/* The text of aText as a malloc'd, zero-terminated UTF-8 string (NULL
 * gives ""); free() it. NULL when out of memory. */
static inline char* znrp_from_bstr(const ZnrpLibrary* aLib, BSTR aText) {
    const size_t count = aText != NULL ? aLib->length(aText) : 0;
    /* Three bytes per unit at most: a pair of two units makes four. */
    char* utf8 = (char*)malloc(count * 3 + 1);
    size_t used = 0;
    size_t i;
    if (utf8 == NULL) return NULL;
    for (i = 0; i < count; ++i) {
        uint32_t cp = (uint32_t)aText[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < count && aText[i + 1] >= 0xDC00 && aText[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + ((uint32_t)aText[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        used += znrp_put_utf8_(utf8 + used, cp);
    }
    utf8[used] = '\0';
    return utf8;
}

static inline void znrp_answer_free(ZnrpAnswer* aAnswer) {
    free(aAnswer->output);
    free(aAnswer->error);
    aAnswer->output = NULL;
    aAnswer->error = NULL;
}

/* Calls the export aName with the UTF-8 request aRequest (for VERSION, the
 * driver name) and fills aAnswer; 0 when the call was made (aAnswer->result
 * then says how it went), -1 with aLib->error set when it could not be. */
static inline int znrp_call(ZnrpLibrary* aLib, const char* aName, const char* aRequest, ZnrpAnswer* aAnswer) {
    ZnrpExport function = NULL;
    BSTR request;
    BSTR output = NULL;
    BSTR error = NULL;
    aAnswer->result = -1;
    aAnswer->output = NULL;
    aAnswer->error = NULL;
    if (znrp_bind_(&function, aLib->handle, aName) != 0) {
        znrp_set_error_(aLib, "the library does not export ", aName);
        return -1;
    }
    request = znrp_to_bstr(aLib, aRequest);
    if (request == NULL) {
        znrp_set_error_(aLib, "out of memory", NULL);
        return -1;
    }
    aAnswer->result = function(request, &output, &error);
    aLib->release(request);
    aAnswer->output = znrp_from_bstr(aLib, output);
    aAnswer->error = znrp_from_bstr(aLib, error);
    aLib->release(output);
    aLib->release(error);
    if (aAnswer->output == NULL || aAnswer->error == NULL) {
        znrp_answer_free(aAnswer);
        aAnswer->result = -1;
        znrp_set_error_(aLib, "out of memory", NULL);
        return -1;
    }
    aLib->error[0] = '\0';
    return 0;
}

#ifdef __cplusplus
}
#endif

#endif
