#include "driver/device_registry.h"

#include <map>

#include "device/fiscal_printer_device.h"

namespace zn {

namespace {

using DeviceMap = std::map<int32_t, std::unique_ptr<kFiscalPrinterDevice>>;

DeviceMap& Devices() {
    static DeviceMap devices;
    return devices;
}

int32_t HandleCounter = 0;

// Built when the first device is registered, so it is torn down before the
// statics that device construction brought up (static destruction runs in
// reverse order), whether the library is unloaded or the process exits.
struct UnloadGuard {
    ~UnloadGuard() {
        const std::lock_guard lock(ExportMutex());
        Devices().clear();
    }
};

}  // namespace

std::recursive_mutex& ExportMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

kFiscalPrinterDevice* DeviceRegistry::Find(int32_t aHandle) {
    const std::lock_guard lock(ExportMutex());
    const auto found = Devices().find(aHandle);
    return found == Devices().end() ? nullptr : found->second.get();
}

kFiscalPrinterDevice& DeviceRegistry::Add(std::unique_ptr<kFiscalPrinterDevice> aDevice) {
    const std::lock_guard lock(ExportMutex());
    DeviceMap& devices = Devices();
    // After the map, so that it goes before the map.
    static UnloadGuard guard;
    kFiscalPrinterDevice& device = *aDevice;
    device.fHandle = ++HandleCounter;
    devices[device.fHandle] = std::move(aDevice);
    return device;
}

void DeviceRegistry::Destroy(int32_t aHandle) {
    const std::lock_guard lock(ExportMutex());
    const auto found = Devices().find(aHandle);
    if (found == Devices().end()) return;
    // Out of the map before it dies: the map stays consistent meanwhile.
    std::unique_ptr<kFiscalPrinterDevice> device = std::move(found->second);
    Devices().erase(found);
}

}  // namespace zn
