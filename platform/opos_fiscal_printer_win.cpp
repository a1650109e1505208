/*
 * Drives a fiscal printer through the OPOS control named by its ProgID, calling it late-bound
 * through IDispatch. Each printer operation packs its arguments into tZN_Arguments and hands a
 * lambda through Method, Put or Get to tZN_ControlThread::Run. Run parks the lambda in Shared,
 * wakes a dedicated single-threaded-apartment thread and blocks until that thread has run it. On
 * that thread tZN_ControlDispatch creates the control on first use, caches each member's DISPID
 * and invokes it, turning every failure into an Error that Run rethrows on the calling thread.
 * Callers are served one at a time, and destroying the printer releases the control and
 * uninitialises COM on that same thread.
 */
#include "platform/opos_fiscal_printer.h"

#include <windows.h>
#include <oleauto.h>

#include <condition_variable>
#include <cstdio>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "types/error.h"
#include "platform/bstr.h"
#include "platform/library_thread.h"
#include "platform/wide_text_win.h"

namespace zn {

namespace {

constexpr wchar_t kProgId[] = L"OPOS.FiscalPrinter";

// The system's text for the code, which not every system has, and the code.
std::string HResultText(HRESULT aResult) {
    // HRESULT is signed, so it is cast to unsigned for %lX to print a failure such as 0x80004005
    // as eight hex digits rather than a negative number.
    const auto number = static_cast<unsigned long>(aResult);
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", number);
    const std::string text = SystemErrorText(number);
    // A text of the form "error <number>" is treated as the system having no text for the code,
    // and is replaced by "Unknown error"; the hex code is appended either way.
    return (text == "error " + std::to_string(number) ? "Unknown error" : text) + " [" + code + "]";
}

std::string MemberError(const wchar_t* aName, const std::string& aReason) {
    return "OPOS control " + Utf8Text(aName) + ": " + aReason;
}

// The control's own description of the error it raised, else its code's text.
std::string ExceptionText(EXCEPINFO& aException) {
    // A control may defer filling the structure; the callback must run before any field is read.
    if (aException.pfnDeferredFillIn != nullptr) {
        aException.pfnDeferredFillIn(&aException);
    }
    const std::string description = BstrToUtf8(aException.bstrDescription);
    // Invoke hands these strings to the caller, so they are freed here; ExceptionText must
    // therefore run at most once per EXCEPINFO.
    SysFreeString(aException.bstrSource);
    SysFreeString(aException.bstrDescription);
    SysFreeString(aException.bstrHelpFile);
    if (!description.empty()) {
        return description;
    }
    // When scode is zero, the control reported only the 16-bit wCode.
    return aException.scode != 0 ? HResultText(aException.scode) : "error " + std::to_string(aException.wCode);
}

// A VARIANT that clears what it holds.
class tZN_Variant {
public:
    // VariantInit marks the value VT_EMPTY, so the destructor's VariantClear is harmless even if
    // Invoke never filled it.
    tZN_Variant() { VariantInit(&fValue); }
    ~tZN_Variant() { VariantClear(&fValue); }
    tZN_Variant(const tZN_Variant&) = delete;
    tZN_Variant& operator=(const tZN_Variant&) = delete;

    VARIANT* Get() { return &fValue; }

    // The value as aType; a control answering something else raises.
    VARIANT As(VARTYPE aType, const wchar_t* aName) {
        // converted is a fresh VARIANT owned by the caller; for VT_BSTR it holds its own string
        // that the caller must VariantClear, while fValue is still cleared by the destructor.
        VARIANT converted;
        VariantInit(&converted);
        const HRESULT result = VariantChangeType(&converted, &fValue, 0, aType);
        if (FAILED(result)) {
            throw Error(MemberError(aName, "unexpected answer: " + HResultText(result)));
        }
        return converted;
    }

private:
    VARIANT fValue;
};

// The arguments of one call, kept in the reversed order IDispatch::Invoke
// takes them; each owns what it holds, by-reference ones point to the caller's.
class tZN_Arguments {
public:
    tZN_Arguments() = default;
    ~tZN_Arguments() {
        // VariantClear frees the BSTRs made by Text; for VT_BYREF entries it leaves the referenced
        // variable alone, so the caller's LONG or BSTR survives.
        for (VARIANT& value : fValues) {
            VariantClear(&value);
        }
    }
    tZN_Arguments(const tZN_Arguments&) = delete;
    tZN_Arguments& operator=(const tZN_Arguments&) = delete;

    tZN_Arguments& Text(const std::string& aValue) {
        Add(VT_BSTR).bstrVal = Utf8ToBstr(aValue);
        return *this;
    }
    // OPOS currency has Currency's four fixed decimals.
    tZN_Arguments& Amount(Currency aValue) {
        Add(VT_CY).cyVal.int64 = aValue.Raw();
        return *this;
    }
    tZN_Arguments& Long(int32_t aValue) {
        Add(VT_I4).lVal = aValue;
        return *this;
    }
    tZN_Arguments& Flag(bool aValue) {
        Add(VT_BOOL).boolVal = aValue ? VARIANT_TRUE : VARIANT_FALSE;
        return *this;
    }
    // The pointer must stay valid until Invoke returns; the control writes its answer through it.
    tZN_Arguments& LongRef(LONG* aValue) {
        Add(VT_BYREF | VT_I4).plVal = aValue;
        return *this;
    }
    tZN_Arguments& TextRef(BSTR* aValue) {
        Add(VT_BYREF | VT_BSTR).pbstrVal = aValue;
        return *this;
    }

    // Invoke only reads the arguments; what changes are the by-reference targets.
    DISPPARAMS Params() const {
        // No named arguments here; Invoke adds the DISPID_PROPERTYPUT name for property puts.
        return {const_cast<VARIANTARG*>(fValues.data()), nullptr, static_cast<UINT>(fValues.size()), 0};
    }

private:
    VARIANT& Add(VARTYPE aType) {
        VARIANT value;
        VariantInit(&value);
        value.vt = aType;
        // Each argument goes to the front, so the first one added ends up last, as Invoke expects.
        // Text(a).Long(b) leaves [b, a]. The returned reference is filled at once, before any
        // later insert can move the vector.
        return *fValues.insert(fValues.begin(), value);
    }

    std::vector<VARIANT> fValues;
};

// The control's IDispatch, created on first use, each member's DISPID asked
// for once. Used on the apartment thread only.
class tZN_ControlDispatch {
public:
    tZN_ControlDispatch() = default;
    tZN_ControlDispatch(const tZN_ControlDispatch&) = delete;
    tZN_ControlDispatch& operator=(const tZN_ControlDispatch&) = delete;

    void Release() {
        if (fControl != nullptr) {
            fControl->Release();
            fControl = nullptr;
        }
    }

    // Holds aArguments only for the call; aResult may be null when no answer is wanted, as for
    // property puts.
    void Invoke(const wchar_t* aName, WORD aKind, const tZN_Arguments& aArguments, VARIANT* aResult) {
        IDispatch& control = Control();
        const DISPID member = IdOf(control, aName);
        DISPPARAMS params = aArguments.Params();
        // A property put must name its single argument DISPID_PROPERTYPUT; namedPut lives on this
        // stack frame until Invoke returns.
        DISPID namedPut = DISPID_PROPERTYPUT;
        if (aKind == DISPATCH_PROPERTYPUT) {
            params.rgdispidNamedArgs = &namedPut;
            params.cNamedArgs = 1;
        }
        // Zeroed so that only a DISP_E_EXCEPTION answer, which fills it, leads to reading its
        // fields.
        EXCEPINFO exception{};
        UINT wrongArgument = 0;
        const HRESULT result = control.Invoke(member, IID_NULL, LOCALE_USER_DEFAULT, aKind, &params, aResult,
                                              &exception, &wrongArgument);
        if (result == DISP_E_EXCEPTION) {
            throw Error(MemberError(aName, ExceptionText(exception)));
        }
        if (FAILED(result)) {
            throw Error(MemberError(aName, HResultText(result)));
        }
    }

private:
    IDispatch& Control() {
        if (fControl == nullptr) {
            // If creation throws, fControl stays null and the next call tries again.
            fControl = CreateControl();
        }
        return *fControl;
    }

    static IDispatch* CreateControl() {
        CLSID kind;
        // Resolves the ProgID through the registry; CLSCTX_ALL accepts an in-process control or a
        // separate server.
        HRESULT result = CLSIDFromProgID(kProgId, &kind);
        IDispatch* control = nullptr;
        if (SUCCEEDED(result)) {
            result = CoCreateInstance(kind, nullptr, CLSCTX_ALL, IID_IDispatch, reinterpret_cast<void**>(&control));
        }
        if (FAILED(result)) {
            throw Error("Unable to create the OPOS control " + Utf8Text(kProgId) + ": " + HResultText(result));
        }
        return control;
    }

    DISPID IdOf(IDispatch& aControl, const wchar_t* aName) {
        // Names are cached as std::wstring copies, so aName need only live for the call. A name
        // the control does not know is not cached and is asked again on each use.
        const auto known = fIds.find(aName);
        if (known != fIds.end()) {
            return known->second;
        }
        LPOLESTR name = const_cast<LPOLESTR>(aName);
        DISPID member = DISPID_UNKNOWN;
        const HRESULT result = aControl.GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &member);
        if (FAILED(result)) {
            throw Error(MemberError(aName, HResultText(result)));
        }
        fIds.emplace(aName, member);
        return member;
    }

    IDispatch* fControl = nullptr;
    std::map<std::wstring, DISPID> fIds;
};

// A thread of the library's own in a single-threaded apartment, where the
// control is created, called and released: the control lives in one
// apartment whichever host thread calls, and the host's threads keep their
// COM state untouched. The thread pumps window messages while it waits, as
// an apartment must for controls that post to themselves.
class tZN_ControlThread {
public:
    // The thread's lambda holds its own reference to Shared, so the state outlives this object if
    // the destructor returns without waiting.
    tZN_ControlThread() : fShared(std::make_shared<Shared>()) {
        fThread = std::make_unique<tZN_LibraryThread>([shared = fShared] { Serve(*shared); });
    }

    // Waits for the control's release, unless the library is unloading and
    // nothing may be waited for.
    ~tZN_ControlThread() {
        std::unique_lock lock(fShared->mutex);
        // stop is set under the mutex, so ServeOnce sees it after the event wakes it.
        fShared->stop = true;
        SetEvent(fShared->wake);
        if (!LibraryIsUnloading()) {
            // Waits for Serve to set finished, which happens only after the control is released
            // and COM uninitialised.
            fShared->changed.wait(lock, [&] { return fShared->finished; });
        }
    }
    tZN_ControlThread(const tZN_ControlThread&) = delete;
    tZN_ControlThread& operator=(const tZN_ControlThread&) = delete;

    // Runs aCall on the thread and raises what it raised.
    void Run(const std::function<void(tZN_ControlDispatch&)>& aCall) {
        // Only one call slot exists in Shared; fCalling keeps a second caller out until the first
        // has its answer.
        const std::lock_guard caller(fCalling);
        std::unique_lock lock(fShared->mutex);
        // A pointer to the caller's function is enough, because this thread waits below until the
        // server has cleared it.
        fShared->call = &aCall;
        SetEvent(fShared->wake);
        // The server clears call after running it and any error is stored first, so error is ready
        // once the wait ends.
        fShared->changed.wait(lock, [&] { return fShared->call == nullptr; });
        if (fShared->error != nullptr) {
            // exchange clears the slot, so a later call does not rethrow a stale error.
            std::rethrow_exception(std::exchange(fShared->error, nullptr));
        }
    }

private:
    struct Shared {
        // Auto-reset and initially unset: each wait consumes one signal, and signals that arrive
        // together merge into one. ServeOnce still sees both a waiting call and stop in a single
        // pass.
        Shared() : wake(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
        ~Shared() { CloseHandle(wake); }
        Shared(const Shared&) = delete;
        Shared& operator=(const Shared&) = delete;

        std::mutex mutex;
        std::condition_variable changed;
        HANDLE wake;
        const std::function<void(tZN_ControlDispatch&)>* call = nullptr;
        std::exception_ptr error;
        bool stop = false;
        bool finished = false;
    };

    static void Serve(Shared& aShared) {
        // Every success, S_FALSE too, is balanced; RPC_E_CHANGED_MODE is
        // someone else's apartment, not ours to undo.
        const HRESULT initialised = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // Created after COM initialisation and released before CoUninitialize, so the control
        // never outlives its apartment.
        tZN_ControlDispatch control;
        while (ServeOnce(aShared, control)) {
        }
        control.Release();
        // SUCCEEDED covers S_FALSE as well, so each successful initialisation gets its matching
        // uninitialise.
        if (SUCCEEDED(initialised)) {
            CoUninitialize();
        }
        const std::lock_guard lock(aShared.mutex);
        // Set under the mutex so the destructor's predicate cannot miss the notification.
        aShared.finished = true;
        aShared.changed.notify_all();
    }

    // Runs the waiting call or dispatches the waiting messages; false once
    // asked to stop.
    static bool ServeOnce(Shared& aShared, tZN_ControlDispatch& aControl) {
        // WAIT_OBJECT_0 + 1 means input is queued; any other result is treated as the wake event
        // and leads to checking the call slot and stop.
        if (MsgWaitForMultipleObjects(1, &aShared.wake, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
            DispatchMessages();
            return true;
        }
        std::unique_lock lock(aShared.mutex);
        if (aShared.call != nullptr) {
            // The mutex stays held while the call runs; Run's caller waits on the condition
            // variable, which releases it.
            try {
                (*aShared.call)(aControl);
            } catch (...) {
                // Captured here and rethrown by Run on the calling thread, so errors raised in the
                // apartment reach the caller.
                aShared.error = std::current_exception();
            }
            aShared.call = nullptr;
            aShared.changed.notify_all();
        }
        // stop is read after any waiting call has run, so a call that was signalled together with
        // stop still runs.
        return !aShared.stop;
    }

    static void DispatchMessages() {
        MSG message;
        // Drains the whole queue, since the next wait reports only input that arrives after this
        // one.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    // Declared before fThread so it exists when the thread's lambda copies it.
    std::shared_ptr<Shared> fShared;
    std::unique_ptr<tZN_LibraryThread> fThread;
    std::mutex fCalling;
};

// The OPOS fiscal printer control, reached late-bound through IDispatch.
class tZN_WindowsOposFiscalPrinter : public tZN_OposFiscalPrinter {
public:
    // Each method answers the long result code the control returns; a failed call or an answer
    // that is not convertible to a long throws instead.
    int32_t Open(const std::string& aDeviceName) override { return Method(L"Open", Args().Text(aDeviceName)); }
    int32_t ClaimDevice(int32_t aTimeout) override { return Method(L"ClaimDevice", Args().Long(aTimeout)); }
    bool DeviceEnabled() const override { return GetFlag(L"DeviceEnabled"); }
    void SetDeviceEnabled(bool aValue) override { Put(L"DeviceEnabled", Args().Flag(aValue)); }
    int32_t ReleaseDevice() override { return Method(L"ReleaseDevice", Args()); }
    int32_t Close() override { return Method(L"Close", Args()); }

    int32_t ResultCode() const override { return GetLong(L"ResultCode"); }
    int32_t ResultCodeExtended() const override { return GetLong(L"ResultCodeExtended"); }
    std::string ErrorString() const override { return GetText(L"ErrorString"); }

    int32_t BeginFiscalReceipt(bool aPrintHeader) override {
        return Method(L"BeginFiscalReceipt", Args().Flag(aPrintHeader));
    }
    int32_t EndFiscalReceipt(bool aPrintHeader) override {
        return Method(L"EndFiscalReceipt", Args().Flag(aPrintHeader));
    }
    int32_t PrintRecItem(const std::string& aDescription, Currency aPrice, int32_t aQuantity, int32_t aVatInfo,
                         Currency aUnitPrice, const std::string& aUnitName) override {
        return Method(L"PrintRecItem", Args().Text(aDescription).Amount(aPrice).Long(aQuantity).Long(aVatInfo)
                                           .Amount(aUnitPrice).Text(aUnitName));
    }
    int32_t PrintRecItemVoid(const std::string& aDescription, Currency aPrice, int32_t aQuantity, int32_t aVatInfo,
                             Currency aUnitPrice, const std::string& aUnitName) override {
        return Method(L"PrintRecItemVoid", Args().Text(aDescription).Amount(aPrice).Long(aQuantity).Long(aVatInfo)
                                               .Amount(aUnitPrice).Text(aUnitName));
    }
    int32_t PrintRecRefund(const std::string& aDescription, Currency aAmount, int32_t aVatInfo) override {
        return Method(L"PrintRecRefund", Args().Text(aDescription).Amount(aAmount).Long(aVatInfo));
    }
    int32_t PrintRecItemAdjustment(int32_t aAdjustmentType, const std::string& aDescription, Currency aAmount,
                                   int32_t aVatInfo) override {
        return Method(L"PrintRecItemAdjustment",
                      Args().Long(aAdjustmentType).Text(aDescription).Amount(aAmount).Long(aVatInfo));
    }
    int32_t PrintRecSubtotal(Currency aAmount) override { return Method(L"PrintRecSubtotal", Args().Amount(aAmount)); }
    int32_t PrintRecSubtotalAdjustment(int32_t aAdjustmentType, const std::string& aDescription,
                                       Currency aAmount) override {
        return Method(L"PrintRecSubtotalAdjustment", Args().Long(aAdjustmentType).Text(aDescription).Amount(aAmount));
    }
    int32_t PrintRecTotal(Currency aTotal, Currency aPayment, const std::string& aDescription) override {
        return Method(L"PrintRecTotal", Args().Amount(aTotal).Amount(aPayment).Text(aDescription));
    }
    int32_t PrintRecNotPaid(const std::string& aDescription, Currency aAmount) override {
        return Method(L"PrintRecNotPaid", Args().Text(aDescription).Amount(aAmount));
    }
    int32_t PrintRecMessage(const std::string& aMessage) override {
        return Method(L"PrintRecMessage", Args().Text(aMessage));
    }
    int32_t PrintRecTaxID(const std::string& aTaxID) override { return Method(L"PrintRecTaxID", Args().Text(aTaxID)); }

    int32_t BeginNonFiscal() override { return Method(L"BeginNonFiscal", Args()); }
    int32_t PrintNormal(int32_t aStation, const std::string& aData) override {
        return Method(L"PrintNormal", Args().Long(aStation).Text(aData));
    }
    int32_t EndNonFiscal() override { return Method(L"EndNonFiscal", Args()); }

    int32_t ResetPrinter() override { return Method(L"ResetPrinter", Args()); }
    int32_t PrintXReport() override { return Method(L"PrintXReport", Args()); }
    int32_t PrintZReport() override { return Method(L"PrintZReport", Args()); }
    int32_t BeginTraining() override { return Method(L"BeginTraining", Args()); }
    int32_t EndTraining() override { return Method(L"EndTraining", Args()); }

    int32_t GetData(int32_t aDataItem, int32_t aOptArgs, std::string& aData) override {
        // The control may write into this copy; aOptArgs is taken by value, so the update stays
        // local.
        LONG optArgs = aOptArgs;
        tZN_Bstr data;
        const int32_t result = Method(L"GetData", Args().Long(aDataItem).LongRef(&optArgs).TextRef(data.Out()));
        // Read after the call, so it holds whatever the control wrote through the reference.
        aData = data.Text();
        return result;
    }
    int32_t GetDate(std::string& aDate) override {
        tZN_Bstr date;
        const int32_t result = Method(L"GetDate", Args().TextRef(date.Out()));
        aDate = date.Text();
        return result;
    }
    int32_t SetDate(const std::string& aDate) override { return Method(L"SetDate", Args().Text(aDate)); }
    int32_t DirectIO(int32_t aCommand, int32_t& aData, std::string& aString) override {
        LONG data = aData;
        // Starts from aString so the control receives it, and both by-reference values are copied
        // back after the call.
        tZN_Bstr text(aString);
        const int32_t result = Method(L"DirectIO", Args().Long(aCommand).LongRef(&data).TextRef(text.InOut()));
        aData = data;
        aString = text.Text();
        return result;
    }

    bool CoverOpen() const override { return GetFlag(L"CoverOpen"); }
    bool DayOpened() const override { return GetFlag(L"DayOpened"); }
    bool RecEmpty() const override { return GetFlag(L"RecEmpty"); }
    bool RecNearEnd() const override { return GetFlag(L"RecNearEnd"); }
    bool TrainingModeActive() const override { return GetFlag(L"TrainingModeActive"); }
    int32_t PrinterState() const override { return GetLong(L"PrinterState"); }
    int32_t RemainingFiscalMemory() const override { return GetLong(L"RemainingFiscalMemory"); }

    std::string AdditionalTrailer() const override { return GetText(L"AdditionalTrailer"); }
    void SetAdditionalTrailer(const std::string& aValue) override { Put(L"AdditionalTrailer", Args().Text(aValue)); }
    void SetPreLine(const std::string& aValue) override { Put(L"PreLine", Args().Text(aValue)); }
    void SetFiscalReceiptType(int32_t aValue) override { Put(L"FiscalReceiptType", Args().Long(aValue)); }

private:
    using Args = tZN_Arguments;

    int32_t Method(const wchar_t* aName, const tZN_Arguments& aArguments) const {
        LONG code = 0;
        // The lambda runs on the apartment thread while this thread waits, so capturing locals by
        // reference is sound.
        fThread.Run([&](tZN_ControlDispatch& aControl) {
            tZN_Variant result;
            aControl.Invoke(aName, DISPATCH_METHOD, aArguments, result.Get());
            // The answer is converted to VT_I4; result is cleared when it leaves scope, and a
            // VT_I4 needs no further clearing.
            code = result.As(VT_I4, aName).lVal;
        });
        return code;
    }

    void Put(const wchar_t* aName, const tZN_Arguments& aArguments) const {
        fThread.Run([&](tZN_ControlDispatch& aControl) {
            // No answer is asked for, so a null result pointer is passed.
            aControl.Invoke(aName, DISPATCH_PROPERTYPUT, aArguments, nullptr);
        });
    }

    // The property's value as aType; the caller clears it.
    VARIANT Get(const wchar_t* aName, VARTYPE aType) const {
        // Initialised so the VARIANT is valid even before the lambda fills it; an exception from
        // Run propagates before it is returned.
        VARIANT value;
        VariantInit(&value);
        fThread.Run([&](tZN_ControlDispatch& aControl) {
            tZN_Variant result;
            tZN_Arguments none;
            aControl.Invoke(aName, DISPATCH_PROPERTYGET, none, result.Get());
            value = result.As(aType, aName);
        });
        return value;
    }

    // Tests against VARIANT_FALSE because VARIANT_TRUE is -1, not 1.
    bool GetFlag(const wchar_t* aName) const { return Get(aName, VT_BOOL).boolVal != VARIANT_FALSE; }
    int32_t GetLong(const wchar_t* aName) const { return Get(aName, VT_I4).lVal; }
    std::string GetText(const wchar_t* aName) const {
        VARIANT value = Get(aName, VT_BSTR);
        const std::string text = BstrToUtf8(value.bstrVal);
        // Frees the BSTR that As handed over; the flag and long getters hold nothing to free.
        VariantClear(&value);
        return text;
    }

    // mutable so the const property getters can still run calls on the thread.
    mutable tZN_ControlThread fThread;
};

}  // namespace

std::unique_ptr<tZN_OposFiscalPrinter> CreateOposFiscalPrinter() {
    return std::make_unique<tZN_WindowsOposFiscalPrinter>();
}

}  // namespace zn
