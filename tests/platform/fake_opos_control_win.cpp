/*
 * Implements an in-process COM automation server that acts as a fiscal printer control and records
 * every call made to it. Defining ZN_FAKE_OPOS_CONTROL before the header is included makes its
 * functions exports of this DLL. GetIDsOfNames maps a name, ignoring case, to its index in
 * kMembers and counts the lookup. Invoke turns that index back into the table's spelling and,
 * under the single shared Script's mutex, either raises a scripted error or hands over to Put, Get
 * or Call, which append a line to the call list and answer from the scripted map.
 * DllGetClassObject reaches the static factory, which creates each FakeControl, and the exported
 * Fake* functions script, reset and read the shared Script.
 */
#define ZN_FAKE_OPOS_CONTROL
#include "fake_opos_control_win.h"

#include <oleauto.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

namespace {

// The members the fake knows, their DISPID being the index.
constexpr std::array<const wchar_t*, 42> kMembers = {
    L"Open", L"ClaimDevice", L"ReleaseDevice", L"Close", L"BeginFiscalReceipt", L"EndFiscalReceipt",
    L"PrintRecItem", L"PrintRecItemVoid", L"PrintRecRefund", L"PrintRecItemAdjustment", L"PrintRecSubtotal",
    L"PrintRecSubtotalAdjustment", L"PrintRecTotal", L"PrintRecNotPaid", L"PrintRecMessage", L"PrintRecTaxID",
    L"BeginNonFiscal", L"PrintNormal", L"EndNonFiscal", L"ResetPrinter", L"PrintXReport", L"PrintZReport",
    L"BeginTraining", L"EndTraining", L"GetData", L"GetDate", L"SetDate", L"DirectIO",
    // Properties.
    L"DeviceEnabled", L"ResultCode", L"ResultCodeExtended", L"ErrorString", L"CoverOpen", L"DayOpened",
    L"RecEmpty", L"RecNearEnd", L"TrainingModeActive", L"PrinterState", L"RemainingFiscalMemory",
    L"AdditionalTrailer", L"PreLine", L"FiscalReceiptType"};

// Properties that Get answers as VT_BOOL; kTextProperties are answered as BSTR, and any other
// member read as a property is answered as VT_I4.
const std::set<std::string> kFlagProperties = {"DeviceEnabled", "CoverOpen",  "DayOpened",
                                               "RecEmpty",      "RecNearEnd", "TrainingModeActive"};
const std::set<std::string> kTextProperties = {"ErrorString", "AdditionalTrailer", "PreLine"};

// Measures the UTF-8 size first, then converts into a string of exactly that size. With an
// explicit length no terminator is counted, so none ends up in the result. A null pointer or a
// zero length gives an empty string.
std::string Utf8(const wchar_t* aText, int aLength) {
    if (aText == nullptr || aLength == 0) return {};
    std::string text(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, aText, aLength, nullptr, 0, nullptr, nullptr)),
                     '\0');
    WideCharToMultiByte(CP_UTF8, 0, aText, aLength, text.data(), static_cast<int>(text.size()), nullptr, nullptr);
    return text;
}

// The length comes from SysStringLen, so embedded nulls are converted too, and a null BSTR (length
// 0) gives an empty string.
std::string Utf8(BSTR aText) { return Utf8(aText, static_cast<int>(SysStringLen(aText))); }

// Measures the wide length, then allocates a BSTR of that many characters and fills it. The caller
// owns the result and must free it, either itself or through the COM caller that receives it.
BSTR NewBstr(const std::string& aUtf8) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, aUtf8.data(), static_cast<int>(aUtf8.size()), nullptr, 0);
    BSTR text = SysAllocStringLen(nullptr, static_cast<UINT>(length));
    MultiByteToWideChar(CP_UTF8, 0, aUtf8.data(), static_cast<int>(aUtf8.size()), text, length);
    return text;
}

// CY holds the amount times 10000 as a 64-bit integer. For example, -1.2 is stored as -12000,
// giving a magnitude of 12000, which prints as "-1.2000". The negation is done in unsigned
// arithmetic so that the most negative value cannot overflow. Forty characters hold a sign, 20
// digits, the dot and four decimals.
std::string CurrencyText(CY aValue) {
    char text[40];
    const long long raw = aValue.int64;
    const unsigned long long magnitude = raw < 0 ? 0ULL - static_cast<unsigned long long>(raw) : raw;
    std::snprintf(text, sizeof text, "%s%llu.%04llu", raw < 0 ? "-" : "", magnitude / 10000, magnitude % 10000);
    return text;
}

// A text in single quotes, its line breaks as \r and \n, so that a call
// stays on one line of the list.
std::string Quoted(BSTR aText) {
    std::string quoted = "'";
    for (const char c : Utf8(aText)) {
        // Every other byte, including single quotes and the bytes of multi-byte UTF-8 characters,
        // is copied unchanged, so the text 'Caffe' lungo' stays as it is.
        quoted += c == '\r' ? "\\r" : (c == '\n' ? "\\n" : std::string(1, c));
    }
    return quoted + "'";
}

// A VARIANT_BOOL other than VARIANT_TRUE or VARIANT_FALSE shows as "?".
std::string BooleanText(VARIANT_BOOL aValue) {
    if (aValue == VARIANT_TRUE) return "true";
    return aValue == VARIANT_FALSE ? "false" : "?";
}

// The argument as the call list shows it; an unexpected type shows its number.
std::string ArgumentText(const VARIANT& aValue) {
    switch (aValue.vt) {
        case VT_BSTR: return Quoted(aValue.bstrVal);
        case VT_CY: return CurrencyText(aValue.cyVal);
        case VT_I4: return std::to_string(aValue.lVal);
        case VT_BOOL: return BooleanText(aValue.boolVal);
        // By-reference arguments show the value they point to, so the call list records what the
        // caller passed in.
        case VT_BYREF | VT_I4: return "&" + std::to_string(*aValue.plVal);
        case VT_BYREF | VT_BSTR: return "&" + Quoted(*aValue.pbstrVal);
        // VT_BYREF combined with any other type, or any type not listed here, shows as "vt"
        // followed by its number.
        default: return "vt" + std::to_string(aValue.vt);
    }
}

// A property put's value as the answers keep it.
std::string ValueText(const VARIANT& aValue) {
    // Texts are stored unquoted, and booleans are stored as "true" or "false" so that Get's
    // comparison with "true" can read them back. Here any nonzero VARIANT_BOOL counts as true.
    // Other types are stored as ArgumentText writes them; for example, VT_I4 4 becomes "4", which
    // Get later parses with std::stol.
    switch (aValue.vt) {
        case VT_BSTR: return Utf8(aValue.bstrVal);
        case VT_BOOL: return aValue.boolVal != VARIANT_FALSE ? "true" : "false";
        default: return ArgumentText(aValue);
    }
}

// The one process-wide record shared by every FakeControl and every exported function. Each access
// to it happens under its mutex. The answers are keyed "Name", "Name.N" or "raise.Name"; the calls
// are newline-terminated lines; the threads are the distinct ids that reached Invoke; live counts
// the controls not yet deleted.
struct Script {
    std::mutex mutex;
    std::map<std::string, std::string> answers;
    std::string calls;
    // Keyed by the name exactly as the caller spelled it, so "printrecitem" and "PrintRecItem" are
    // counted separately even though both resolve to the same member.
    std::map<std::string, long> lookups;
    std::set<DWORD> threads;
    long live = 0;

    // Gives aDefault when nothing is scripted for aName. The caller must already hold the mutex.
    std::string Answer(const std::string& aName, const std::string& aDefault) {
        const auto found = answers.find(aName);
        return found != answers.end() ? found->second : aDefault;
    }
};

// A function-local static is built on first use, and C++ guarantees that this initialisation
// happens only once even when several threads reach it at the same time.
Script& TheScript() {
    static Script script;
    return script;
}

// A dispatch-only control with no type information. Its reference count starts at 1 (fReferences),
// so whoever creates it owns one reference.
class FakeControl : public IDispatch {
public:
    FakeControl() {
        const std::lock_guard lock(TheScript().mutex);
        ++TheScript().live;
    }
    virtual ~FakeControl() {
        const std::lock_guard lock(TheScript().mutex);
        --TheScript().live;
    }

    // Hands out the same IDispatch pointer for both interfaces and adds a reference for the caller
    // on success.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID aId, void** aObject) override {
        if (aId == IID_IUnknown || aId == IID_IDispatch) {
            *aObject = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *aObject = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&fReferences)); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = InterlockedDecrement(&fReferences);
        // The last Release deletes the control, and its destructor lowers the live count.
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    // Reporting no type information leaves GetIDsOfNames as the only way to resolve names.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* aCount) override {
        *aCount = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }

    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* aNames, UINT aCount, LCID, DISPID* aIds) override {
        // Only a single name is supported, so named arguments cannot be resolved. The lookup is
        // counted before the search result is checked, which means unknown names are counted too.
        if (aCount != 1) return E_INVALIDARG;
        const auto found = std::find_if(kMembers.begin(), kMembers.end(),
                                        [&](const wchar_t* aMember) { return _wcsicmp(aMember, aNames[0]) == 0; });
        const std::lock_guard lock(TheScript().mutex);
        ++TheScript().lookups[Utf8(aNames[0], static_cast<int>(wcslen(aNames[0])))];
        if (found == kMembers.end()) {
            aIds[0] = DISPID_UNKNOWN;
            return DISP_E_UNKNOWNNAME;
        }
        // The DISPID is the member's index in kMembers; for example, "PrintRecItem" gives 6 and
        // "DeviceEnabled" gives 28.
        aIds[0] = static_cast<DISPID>(found - kMembers.begin());
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Invoke(DISPID aId, REFIID, LCID, WORD aKind, DISPPARAMS* aParams, VARIANT* aResult,
                                     EXCEPINFO* aException, UINT*) override {
        // Rejects anything outside the table, including DISPID_UNKNOWN (-1).
        if (aId < 0 || aId >= static_cast<DISPID>(kMembers.size())) return DISP_E_MEMBERNOTFOUND;
        const std::wstring wide(kMembers[static_cast<size_t>(aId)]);
        // Uses the table's spelling, so answers and the call list use one case however the name
        // was looked up.
        const std::string name = Utf8(wide.c_str(), static_cast<int>(wide.size()));
        Script& script = TheScript();
        const std::lock_guard lock(script.mutex);
        // The thread is recorded before the check for a scripted error, so calls that raise are
        // counted as well.
        script.threads.insert(GetCurrentThreadId());
        const auto raising = script.answers.find("raise." + name);
        // A scripted error applies to gets, puts and method calls alike, but only when the caller
        // supplies an EXCEPINFO to receive it; without one, the call goes on normally.
        if (raising != script.answers.end() && aException != nullptr) {
            *aException = EXCEPINFO{};
            aException->bstrSource = NewBstr("printer1");
            aException->bstrDescription = NewBstr(raising->second);
            aException->scode = E_FAIL;
            return DISP_E_EXCEPTION;
        }
        // aKind is compared exactly, so a combined request such as DISPATCH_METHOD |
        // DISPATCH_PROPERTYGET falls to the default and reports DISP_E_MEMBERNOTFOUND.
        switch (aKind) {
            case DISPATCH_PROPERTYPUT: return Put(script, name, *aParams);
            case DISPATCH_PROPERTYGET: return Get(script, name, aResult);
            case DISPATCH_METHOD: return Call(script, name, *aParams, aResult);
            default: return DISP_E_MEMBERNOTFOUND;
        }
    }

private:
    static HRESULT Put(Script& aScript, const std::string& aName, const DISPPARAMS& aParams) {
        // An automation property put carries its value as a single argument tagged
        // DISPID_PROPERTYPUT. Anything else is refused.
        if (aParams.cArgs != 1 || aParams.cNamedArgs != 1 || aParams.rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) {
            return DISP_E_PARAMNOTOPTIONAL;
        }
        aScript.calls += aName + "=" + ArgumentText(aParams.rgvarg[0]) + "\n";
        // Storing the value as the answer lets a later get return it; this is how the appended
        // AdditionalTrailer text accumulates across puts.
        aScript.answers[aName] = ValueText(aParams.rgvarg[0]);
        return S_OK;
    }

    // The result type depends on the property set the name belongs to. An unscripted flag reads
    // false, an unscripted text reads as an empty string, and anything else is parsed from the
    // answer with std::stol (default "0"), so a numeric property's answer must be a decimal
    // number. aResult must not be null.
    static HRESULT Get(Script& aScript, const std::string& aName, VARIANT* aResult) {
        aScript.calls += aName + "?\n";
        if (kFlagProperties.count(aName) != 0) {
            aResult->vt = VT_BOOL;
            aResult->boolVal = aScript.Answer(aName, "false") == "true" ? VARIANT_TRUE : VARIANT_FALSE;
        } else if (kTextProperties.count(aName) != 0) {
            aResult->vt = VT_BSTR;
            aResult->bstrVal = NewBstr(aScript.Answer(aName, ""));
        } else {
            aResult->vt = VT_I4;
            aResult->lVal = std::stol(aScript.Answer(aName, "0"));
        }
        return S_OK;
    }

    // Arguments come last first; the by-reference ones get their answers.
    static HRESULT Call(Script& aScript, const std::string& aName, const DISPPARAMS& aParams, VARIANT* aResult) {
        std::string line = aName + "(";
        for (UINT i = 0; i < aParams.cArgs; ++i) {
            // With three arguments, i = 0 reads rgvarg[2], which is the first argument as written.
            VARIANT& argument = aParams.rgvarg[aParams.cArgs - 1 - i];
            line += (i == 0 ? "" : ",") + ArgumentText(argument);
            // N counts every argument position, not only the by-reference ones; "GetData.2" is the
            // third argument. The line already holds the value passed in before it is replaced.
            const auto output = aScript.answers.find(aName + "." + std::to_string(i));
            if (output == aScript.answers.end()) continue;
            // The caller's in/out BSTR is freed before it is replaced. An answer scripted for an
            // argument that is not by reference is ignored.
            if (argument.vt == (VT_BYREF | VT_BSTR)) {
                SysFreeString(*argument.pbstrVal);
                *argument.pbstrVal = NewBstr(output->second);
            } else if (argument.vt == (VT_BYREF | VT_I4)) {
                *argument.plVal = std::stol(output->second);
            }
        }
        aScript.calls += line + ")\n";
        if (aResult != nullptr) {
            aResult->vt = VT_I4;
            // The method's result code is the "Name" answer, defaulting to 0. A caller that passes
            // no result variant gets none.
            aResult->lVal = std::stol(aScript.Answer(aName, "0"));
        }
        return S_OK;
    }

    LONG fReferences = 1;
};

// A single static factory that is never deleted, so AddRef and Release return constants instead of
// counting.
class FakeFactory : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID aId, void** aObject) override {
        if (aId == IID_IUnknown || aId == IID_IClassFactory) {
            *aObject = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *aObject = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* aOuter, REFIID aId, void** aObject) override {
        if (aOuter != nullptr) return CLASS_E_NOAGGREGATION;
        // The new control starts with one reference, and QueryInterface adds the caller's.
        // Releasing the creator's reference leaves the caller as the only owner on success, and
        // deletes the control when the interface is refused.
        auto* control = new FakeControl;
        const HRESULT result = control->QueryInterface(aId, aObject);
        control->Release();
        return result;
    }
    // Nothing to count, since DllCanUnloadNow always keeps the DLL loaded.
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

FakeFactory gFactory;

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE DllGetClassObject(REFCLSID aClass, REFIID aId,
                                                                             void** aObject) {
    // Only the fake's CLSID is served.
    if (aClass != kFakeOposControl) return CLASS_E_CLASSNOTAVAILABLE;
    return gFactory.QueryInterface(aId, aObject);
}

// The test links the DLL: it stays loaded.
extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE DllCanUnloadNow() { return S_FALSE; }

void FakeOposAnswer(const char* aName, const char* aValue) {
    const std::lock_guard lock(TheScript().mutex);
    // A later answer for the same name replaces the earlier one.
    TheScript().answers[aName] = aValue;
}

// The live count is kept, because it tracks objects that still exist.
void FakeOposReset() {
    Script& script = TheScript();
    const std::lock_guard lock(script.mutex);
    script.answers.clear();
    script.calls.clear();
    script.lookups.clear();
    script.threads.clear();
}

// Copies at most aSize bytes and writes no terminator. It always returns the full size, so a
// caller can first ask with a null buffer, as FakeOposCallList does.
size_t FakeOposCalls(char* aBuffer, size_t aSize) {
    const std::lock_guard lock(TheScript().mutex);
    const std::string& calls = TheScript().calls;
    if (aBuffer != nullptr) {
        std::memcpy(aBuffer, calls.data(), std::min(aSize, calls.size()));
    }
    return calls.size();
}

long FakeOposLookups(const char* aName) {
    const std::lock_guard lock(TheScript().mutex);
    // operator[] inserts a zero entry for a name never looked up, so such a name answers 0.
    return TheScript().lookups[aName];
}

long FakeOposLiveControls() {
    const std::lock_guard lock(TheScript().mutex);
    return TheScript().live;
}

long FakeOposCallingThreads() {
    const std::lock_guard lock(TheScript().mutex);
    // Counts distinct thread ids, not calls.
    return static_cast<long>(TheScript().threads.size());
}
