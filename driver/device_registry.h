#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

namespace zn {

class kFiscalPrinterDevice;
struct DeviceSlot;

// One call's hold on a registered device: the device stays alive and no
// other call runs on it until the lease ends. Calls on different devices
// hold different leases and run side by side.
class DeviceLease {
public:
    DeviceLease();
    DeviceLease(DeviceLease&&) noexcept;
    DeviceLease& operator=(DeviceLease&& aOther) noexcept;
    ~DeviceLease();

    explicit operator bool() const { return fSlot != nullptr; }
    kFiscalPrinterDevice& Device() const;

private:
    friend class DeviceRegistry;
    DeviceLease(std::shared_ptr<DeviceSlot> aSlot);

    std::shared_ptr<DeviceSlot> fSlot;
    // Released before the slot, which may be the last one keeping the device.
    std::unique_lock<std::recursive_mutex> fLock;
};

// The opened devices by handle. Handles come from HandleCounter: 1, 2, 3 ...
// in creation order, never reused during the life of the process. Devices
// still registered when the library is unloaded (or the process exits) are
// destroyed then, so that their log threads finish before the code goes.
// The registry's own lock is held only while the map is read or changed.
class DeviceRegistry {
public:
    // The device of aHandle, locked for the caller (a call of the same thread
    // may take it again); empty when aHandle is not registered, or was closed
    // while the caller waited.
    static DeviceLease Acquire(int32_t aHandle);
    // Gives the device the next handle and registers it, locked for the
    // caller before any other call can find it.
    static DeviceLease Add(std::unique_ptr<kFiscalPrinterDevice> aDevice);
    // Unregisters the device of aHandle; it is destroyed when the last lease
    // on it ends.
    static void Destroy(int32_t aHandle);
    // nullptr when aHandle is not registered; takes no lease (inspection only).
    static kFiscalPrinterDevice* Find(int32_t aHandle);
};

}  // namespace zn
