#pragma once

#include <functional>
#include <memory>
#include <string>

namespace zn {

class kFiscalPrinterDevice;
class kReceiptPrinterHandler;

// A printer class a driver registers under its driver name: how to build a
// device for a request, and the version text VERSION answers.
struct DeviceClass {
    std::function<std::unique_ptr<kFiscalPrinterDevice>(kReceiptPrinterHandler&)> create;
    std::function<std::string()> driverVersion;
};

// Safe from static initialisation in any translation unit. A second
// registration under the same name replaces the first.
void RegisterDriverClass(const std::string& aName, DeviceClass aClass);
// Names compare case-sensitively; nullptr when not registered.
const DeviceClass* FindDriverClass(const std::string& aName);

}  // namespace zn
