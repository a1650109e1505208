#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "types/bitmap.h"
#include "io/io_handler.h"

namespace zn {

enum class znSpoolOutputType : uint8_t { Raw, Normal };

// Prints through the system's print spooler: every write is one complete
// job, either the message as raw bytes or the image in Bitmap.
class kIOHandler_Spool : public kIOHandler {
public:
    kIOHandler_Spool(const kConnection* aConnection, const std::string& aDirectory, const std::string& aFileName);

    std::string ClassName() const override { return "kIOHandler_Spool"; }
    bool Connected() const override { return true; }
    bool Disconnect() override { return true; }
    void ClearBuffers() override {}
    // Raw: the message as text of the channel's code page. Normal: the
    // image in Bitmap, the message unused.
    bool Write(const std::string& aMessage) override;
    std::string ReadUpTo(const std::vector<uint8_t>&) override { return {}; }
    std::string ReadChars(int32_t) override { return {}; }
    std::string ReadAll() override;
    std::string DecodeError(int32_t) override { return {}; }
    bool InputBufferContainsData() override;
    void SetParameter(const std::string&, const std::string&) override {}

    // One raw job of exactly these bytes. A job the spooler refuses answers
    // false with the spooler's text in ErrorMessage; the error flag is not
    // set.
    bool WriteBytes(const std::vector<uint8_t>& aBytes);

    const std::string& PrinterName() const { return fPrinterName; }
    void SetPrinterName(const std::string& aValue) { fPrinterName = aValue; }
    znSpoolOutputType OutputType() const { return fOutputType; }
    void SetOutputType(znSpoolOutputType aValue) { fOutputType = aValue; }
    const znBitmap& Bitmap() const { return fBitmap; }
    void SetBitmap(znBitmap aValue) { fBitmap = std::move(aValue); }

private:
    bool WriteRaw(const std::string& aMessage);
    bool SpoolRaw(std::string_view aBytes);
    // Raises when there is no image or no printer of that name (in any case).
    bool WriteNormal();

    std::string fPrinterName;
    znSpoolOutputType fOutputType = znSpoolOutputType::Normal;
    znBitmap fBitmap;
};

}  // namespace zn
