#pragma once

// An in-process automation server standing in for an OPOS fiscal printer
// control: a DLL the test registers as "OPOS.FiscalPrinter" in the current
// user's classes and also links, to script it and read what it was asked.

#include <windows.h>

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#ifdef ZN_FAKE_OPOS_CONTROL
#define ZN_FAKE_OPOS_API extern "C" __declspec(dllexport)
#else
#define ZN_FAKE_OPOS_API extern "C" __declspec(dllimport)
#endif

// {5A1E0C3B-7F2D-4B8E-9C61-0D4F2A8B3E71}
inline constexpr CLSID kFakeOposControl = {
    0x5a1e0c3b, 0x7f2d, 0x4b8e, {0x9c, 0x61, 0x0d, 0x4f, 0x2a, 0x8b, 0x3e, 0x71}};
inline constexpr wchar_t kFakeOposControlId[] = L"{5A1E0C3B-7F2D-4B8E-9C61-0D4F2A8B3E71}";

// Scripts an answer: "Name" is a method's result code or a property's value
// (a property put sets it too), "Name.N" the output of the method's N-th
// by-reference argument (counted from 0), "raise.Name" the description of
// the error every call of that member raises.
ZN_FAKE_OPOS_API void FakeOposAnswer(const char* aName, const char* aValue);
// Forgets the answers, the calls and the lookups.
ZN_FAKE_OPOS_API void FakeOposReset();
// The calls so far, one a line: "Name(arguments)" for a method (texts in
// single quotes, currency with four decimals, by-reference ones after "&"),
// "Name=value" for a property put, "Name?" for a property get. Answers the
// size the whole list needs, copying what fits.
ZN_FAKE_OPOS_API size_t FakeOposCalls(char* aBuffer, size_t aSize);
// How often the name was looked up with GetIDsOfNames.
ZN_FAKE_OPOS_API long FakeOposLookups(const char* aName);
// Controls alive, and threads that called members of any.
ZN_FAKE_OPOS_API long FakeOposLiveControls();
ZN_FAKE_OPOS_API long FakeOposCallingThreads();

inline std::vector<std::string> FakeOposCallList() {
    std::string text(FakeOposCalls(nullptr, 0), '\0');
    FakeOposCalls(text.data(), text.size());
    std::vector<std::string> calls;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        calls.push_back(line);
    }
    return calls;
}
