/*
 * Supplies the BSTR allocation calls outside Windows. Each BSTR points just past a 4-byte
 * byte-length prefix inside one malloc block, so freeing and measuring must step back to the block
 * start.
 */
#include "platform/bstr.h"

#include <cstdlib>
#include <cstring>

// Windows layout: a 4-byte length in bytes, the units, a terminating zero unit.
extern "C" {

ZN_EXPORT BSTR ZN_STDCALL SysAllocStringLen(const OLECHAR* aText, uint32_t aLength) {
    // Refuses any length whose prefix, units and terminator would not fit in 32 bits, and answers
    // NULL, as for a failed allocation.
    if (aLength > (UINT32_MAX - sizeof(uint32_t) - sizeof(OLECHAR)) / sizeof(OLECHAR)) return nullptr;
    const size_t bytes = static_cast<size_t>(aLength) * sizeof(OLECHAR);
    auto* block = static_cast<unsigned char*>(std::malloc(sizeof(uint32_t) + bytes + sizeof(OLECHAR)));
    if (block == nullptr) return nullptr;
    const uint32_t byteLength = static_cast<uint32_t>(bytes);
    std::memcpy(block, &byteLength, sizeof byteLength);
    auto* text = reinterpret_cast<OLECHAR*>(block + sizeof(uint32_t));
    if (aText != nullptr) {
        std::memcpy(text, aText, bytes);
    } else {
        std::memset(text, 0, bytes);
    }
    // Example with 2-byte units: length 3 stores the prefix 6 in a 12-byte block, and the zero
    // unit sits after the third unit.
    text[aLength] = 0;
    return text;
}

ZN_EXPORT BSTR ZN_STDCALL SysAllocString(const OLECHAR* aText) {
    if (aText == nullptr) return nullptr;
    uint32_t length = 0;
    while (aText[length] != 0) ++length;
    return SysAllocStringLen(aText, length);
}

ZN_EXPORT void ZN_STDCALL SysFreeString(BSTR aText) {
    if (aText == nullptr) return;
    std::free(reinterpret_cast<unsigned char*>(aText) - sizeof(uint32_t));
}

ZN_EXPORT uint32_t ZN_STDCALL SysStringLen(BSTR aText) {
    if (aText == nullptr) return 0;
    uint32_t byteLength;
    std::memcpy(&byteLength, reinterpret_cast<unsigned char*>(aText) - sizeof(uint32_t), sizeof byteLength);
    return byteLength / sizeof(OLECHAR);
}

}  // extern "C"
