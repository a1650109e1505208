/*
 * Keeps the registered driver classes in a map keyed by name, guarded by one mutex; both are
 * function-local statics, so they are built on first use.
 */
#include "driver/driver_registry.h"

#include <map>
#include <mutex>

namespace zn {

namespace {

std::map<std::string, DeviceClass>& DriverRegistry() {
    static std::map<std::string, DeviceClass> registry;
    return registry;
}

std::mutex& DriverRegistryMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

void RegisterDriverClass(const std::string& aName, DeviceClass aClass) {
    const std::lock_guard lock(DriverRegistryMutex());
    DriverRegistry().insert_or_assign(aName, std::move(aClass));
}

const DeviceClass* FindDriverClass(const std::string& aName) {
    const std::lock_guard lock(DriverRegistryMutex());
    const auto& registry = DriverRegistry();
    const auto found = registry.find(aName);
    // The pointer stays usable after the lock is released, because std::map does not move its
    // elements when other names are added.
    return found == registry.end() ? nullptr : &found->second;
}

}  // namespace zn
