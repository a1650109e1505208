#pragma once

// Request objects: one short-lived object per export call. It reads the
// request into a fresh handler, finds (or, for OPEN and PAY, creates) the
// device, runs one public operation and formats the outcome.

#include <cstdint>
#include <memory>
#include <string>

#include "device/receipt_printer_handler.h"
#include "device/results.h"
#include "driver/device_registry.h"
#include "znrp/znrp.h"

namespace zn {

class kFiscalPrinterDevice;

class kFiscalPrinterWrapper {
public:
    kFiscalPrinterWrapper();
    virtual ~kFiscalPrinterWrapper();

    kFiscalPrinterWrapper(const kFiscalPrinterWrapper&) = delete;
    kFiscalPrinterWrapper& operator=(const kFiscalPrinterWrapper&) = delete;

    virtual void ResetResult() = 0;
    // Output fragment and error text as new BSTRs (NULL when empty); the
    // result code is -1 when the result holds an error, else 0.
    virtual void Format(BSTR& aOutput, BSTR& aErrorMessage, int16_t& aResult) = 0;
    // Never raises: every error ends up in the result.
    virtual void Process(std::string aXml) = 0;

protected:
    // The request's device by handle, held for this call; without a handle
    // a new device of the request's driver when aCreate, an error otherwise.
    DeviceLease GetDevice(bool aCreate);

    std::unique_ptr<kReceiptPrinterHandler> fHandler;
};

// The message a caught exception hands back to the host; call it inside a
// catch block.
std::string CurrentExceptionMessage();

// How one export differs from the others.
struct znWrapperTraits {
    znReceiptHandlerDocumentTypes documents;
    bool createDevice = false;
    // The whole request goes to the device's fXmlString before the
    // operation (the external processor reads it there).
    bool keepRequestText = false;
};

template <typename TResult>
class kFiscalPrinterWrapperOf : public kFiscalPrinterWrapper {
public:
    using Operation = void (kFiscalPrinterDevice::*)(kReceiptPrinterHandler&, TResult&);

    void ResetResult() override;
    void Format(BSTR& aOutput, BSTR& aErrorMessage, int16_t& aResult) override;
    void Process(std::string aXml) override;

    TResult fResult;

protected:
    kFiscalPrinterWrapperOf(const znWrapperTraits& aTraits, Operation aOperation);

    // Steps after the operation's result was taken (OPEN, CLOSE).
    virtual void AfterOperation(kFiscalPrinterDevice& aDevice);
    // Called with the message of a caught error when a device was found.
    virtual void ErrorCaught(kFiscalPrinterDevice& aDevice, const std::string& aMessage);
    // Whether the answer gives the host the handle of a device this call
    // created (only a successful OPEN does).
    virtual bool AnswerCarriesHandle(const kFiscalPrinterDevice& aDevice) const;

private:
    znWrapperTraits fTraits;
    Operation fOperation;
};

class kFiscalPrinterWrapper_PRINTFR : public kFiscalPrinterWrapperOf<_int_PRINTFR_result> {
public:
    kFiscalPrinterWrapper_PRINTFR();
};

class kFiscalPrinterWrapper_REPRINTFR : public kFiscalPrinterWrapperOf<_int_REPRINTFR_result> {
public:
    kFiscalPrinterWrapper_REPRINTFR();
};

class kFiscalPrinterWrapper_PRINTXR : public kFiscalPrinterWrapperOf<_int_PRINTXR_result> {
public:
    kFiscalPrinterWrapper_PRINTXR();
};

class kFiscalPrinterWrapper_PRINTZR : public kFiscalPrinterWrapperOf<_int_PRINTZR_result> {
public:
    kFiscalPrinterWrapper_PRINTZR();
};

class kFiscalPrinterWrapper_PRINTNFR : public kFiscalPrinterWrapperOf<_int_PRINTNFR_result> {
public:
    kFiscalPrinterWrapper_PRINTNFR();
};

class kFiscalPrinterWrapper_DISPLAY : public kFiscalPrinterWrapperOf<_int_DISPLAY_result> {
public:
    kFiscalPrinterWrapper_DISPLAY();
};

class kFiscalPrinterWrapper_OPENDR : public kFiscalPrinterWrapperOf<_int_OPENDR_result> {
public:
    kFiscalPrinterWrapper_OPENDR();
};

class kFiscalPrinterWrapper_GETDRSTATUS : public kFiscalPrinterWrapperOf<_int_GETDRSTATUS_result> {
public:
    kFiscalPrinterWrapper_GETDRSTATUS();
};

class kFiscalPrinterWrapper_GETSTATUS : public kFiscalPrinterWrapperOf<_int_GETSTATUS_result> {
public:
    kFiscalPrinterWrapper_GETSTATUS();
};

class kFiscalPrinterWrapper_SET : public kFiscalPrinterWrapperOf<_int_SET_result> {
public:
    kFiscalPrinterWrapper_SET();
};

class kFiscalPrinterWrapper_SETDATETIME : public kFiscalPrinterWrapperOf<_int_SETDATETIME_result> {
public:
    kFiscalPrinterWrapper_SETDATETIME();
};

class kFiscalPrinterWrapper_EJREPORT : public kFiscalPrinterWrapperOf<_int_EJREPORT_result> {
public:
    kFiscalPrinterWrapper_EJREPORT();
};

class kFiscalPrinterWrapper_GETVATTABLE : public kFiscalPrinterWrapperOf<_int_GETVATTABLE_result> {
public:
    kFiscalPrinterWrapper_GETVATTABLE();
};

class kFiscalPrinterWrapper_SETVATTABLE : public kFiscalPrinterWrapperOf<_int_SETVATTABLE_result> {
public:
    kFiscalPrinterWrapper_SETVATTABLE();
};

class kFiscalPrinterWrapper_GETDEPTTABLE : public kFiscalPrinterWrapperOf<_int_GETDEPTTABLE_result> {
public:
    kFiscalPrinterWrapper_GETDEPTTABLE();
};

class kFiscalPrinterWrapper_SETDEPTTABLE : public kFiscalPrinterWrapperOf<_int_SETDEPTTABLE_result> {
public:
    kFiscalPrinterWrapper_SETDEPTTABLE();
};

class kFiscalPrinterWrapper_PAY : public kFiscalPrinterWrapperOf<_int_PAY_result> {
public:
    kFiscalPrinterWrapper_PAY();
};

class kFiscalPrinterWrapper_GETLOTTERYRCPTSTATUS : public kFiscalPrinterWrapperOf<_int_GETLOTTERYRCPTSTATUS_result> {
public:
    kFiscalPrinterWrapper_GETLOTTERYRCPTSTATUS();
};

class kFiscalPrinterWrapper_GETEJFILES : public kFiscalPrinterWrapperOf<_int_GETEJFILES_result> {
public:
    kFiscalPrinterWrapper_GETEJFILES();
};

class kFiscalPrinterWrapper_OPEN : public kFiscalPrinterWrapperOf<_int_OPEN_result> {
public:
    kFiscalPrinterWrapper_OPEN();

protected:
    // Handle, start-up work, then a status and VAT table read whose results
    // are discarded.
    void AfterOperation(kFiscalPrinterDevice& aDevice) override;
    void ErrorCaught(kFiscalPrinterDevice& aDevice, const std::string& aMessage) override;
    bool AnswerCarriesHandle(const kFiscalPrinterDevice& aDevice) const override;
};

class kFiscalPrinterWrapper_CLOSE : public kFiscalPrinterWrapperOf<_int_CLOSE_result> {
public:
    kFiscalPrinterWrapper_CLOSE();

protected:
    // Unregisters and destroys the device, whatever the operation answered.
    void AfterOperation(kFiscalPrinterDevice& aDevice) override;
};

}  // namespace zn
