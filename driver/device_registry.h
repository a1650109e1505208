#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

namespace zn {

class kFiscalPrinterDevice;

// Serialises the exports and guards both registries. Recursive, so that a
// library the device calls out to may call an export back without a
// deadlock.
std::recursive_mutex& ExportMutex();

// The opened devices by handle. Handles come from HandleCounter: 1, 2, 3 ...
// in creation order, never reused during the life of the process. Devices
// still registered when the library is unloaded (or the process exits) are
// destroyed then, so that their log threads finish before the code goes.
class DeviceRegistry {
public:
    // nullptr when aHandle is not registered.
    static kFiscalPrinterDevice* Find(int32_t aHandle);
    // Gives the device the next handle and registers it.
    static kFiscalPrinterDevice& Add(std::unique_ptr<kFiscalPrinterDevice> aDevice);
    // Unregisters and destroys the device of aHandle.
    static void Destroy(int32_t aHandle);
};

}  // namespace zn
