#include "driver/device_registry.h"

#include <atomic>
#include <map>

#include "device/fiscal_printer_device.h"

namespace zn {

// Recursive, so that a library the device calls out to may call an export of
// the same device back without a deadlock.
struct DeviceSlot {
    explicit DeviceSlot(std::unique_ptr<kFiscalPrinterDevice> aDevice) : device(std::move(aDevice)) {}

    std::recursive_mutex mutex;
    std::unique_ptr<kFiscalPrinterDevice> device;
    std::atomic<bool> registered{true};
};

namespace {

using DeviceMap = std::map<int32_t, std::shared_ptr<DeviceSlot>>;

struct Registry {
    std::mutex mutex;
    DeviceMap devices;
    int32_t handleCounter = 0;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

// Built when the first device is registered, so it is torn down before the
// statics that device construction brought up (static destruction runs in
// reverse order), whether the library is unloaded or the process exits.
struct UnloadGuard {
    ~UnloadGuard() {
        DeviceMap devices;
        {
            const std::lock_guard lock(TheRegistry().mutex);
            devices.swap(TheRegistry().devices);
        }
        for (auto& entry : devices) entry.second->registered = false;
    }
};

std::shared_ptr<DeviceSlot> FindSlot(int32_t aHandle) {
    Registry& registry = TheRegistry();
    const std::lock_guard lock(registry.mutex);
    const auto found = registry.devices.find(aHandle);
    return found == registry.devices.end() ? nullptr : found->second;
}

}  // namespace

DeviceLease::DeviceLease() = default;
DeviceLease::DeviceLease(DeviceLease&&) noexcept = default;
DeviceLease::~DeviceLease() = default;

DeviceLease& DeviceLease::operator=(DeviceLease&& aOther) noexcept {
    // The lease held so far ends as a whole: its lock goes before its slot.
    const DeviceLease previous(std::move(*this));
    fSlot = std::move(aOther.fSlot);
    fLock = std::move(aOther.fLock);
    return *this;
}

DeviceLease::DeviceLease(std::shared_ptr<DeviceSlot> aSlot) : fSlot(std::move(aSlot)), fLock(fSlot->mutex) {}

kFiscalPrinterDevice& DeviceLease::Device() const {
    return *fSlot->device;
}

DeviceLease DeviceRegistry::Acquire(int32_t aHandle) {
    std::shared_ptr<DeviceSlot> slot = FindSlot(aHandle);
    if (slot == nullptr) return {};
    DeviceLease lease(std::move(slot));
    if (!lease.fSlot->registered) return {};
    return lease;
}

DeviceLease DeviceRegistry::Add(std::unique_ptr<kFiscalPrinterDevice> aDevice) {
    // After the registry, so that it goes before the registry.
    Registry& registry = TheRegistry();
    static UnloadGuard guard;
    DeviceLease lease(std::make_shared<DeviceSlot>(std::move(aDevice)));
    const std::lock_guard lock(registry.mutex);
    kFiscalPrinterDevice& device = lease.Device();
    device.fHandle = ++registry.handleCounter;
    registry.devices[device.fHandle] = lease.fSlot;
    return lease;
}

void DeviceRegistry::Destroy(int32_t aHandle) {
    std::shared_ptr<DeviceSlot> slot;
    {
        Registry& registry = TheRegistry();
        const std::lock_guard lock(registry.mutex);
        const auto found = registry.devices.find(aHandle);
        if (found == registry.devices.end()) return;
        slot = std::move(found->second);
        registry.devices.erase(found);
    }
    slot->registered = false;
}

kFiscalPrinterDevice* DeviceRegistry::Find(int32_t aHandle) {
    const std::shared_ptr<DeviceSlot> slot = FindSlot(aHandle);
    return slot == nullptr ? nullptr : slot->device.get();
}

}  // namespace zn
