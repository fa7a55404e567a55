// Kernel objects and the table of handle values that name them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace host {

class KernelObject : public std::enable_shared_from_this<KernelObject> {
public:
    enum class Kind { Event, Thread, CriticalSection, File, Device, DeviceContext, Other };
    virtual ~KernelObject() = default;
    virtual Kind GetKind() const = 0;
    // The handle was closed; the object may live on while a wait still holds it.
    virtual void OnClose() {}
};

// Handle values fit in 32 bits so that driver records can carry them, start above the small
// numbers that uninitialised fields tend to hold, and are never reused within a run: a stale
// handle fails instead of reaching a newer object.
class HandleTable {
public:
    static constexpr std::uint32_t kFirstHandle = 0x100;
    static constexpr std::uint32_t kHandleStep = 4;

    std::uint32_t Insert(std::shared_ptr<KernelObject> object);
    std::shared_ptr<KernelObject> Find(std::uint32_t handle) const;
    std::shared_ptr<KernelObject> Remove(std::uint32_t handle);
    void Clear();
    std::size_t Count() const;

    template <class T>
    std::shared_ptr<T> FindAs(std::uint32_t handle, KernelObject::Kind kind) const {
        auto object = Find(handle);
        if (!object || object->GetKind() != kind) {
            return nullptr;
        }
        return std::static_pointer_cast<T>(object);
    }

private:
    mutable std::mutex lock_;
    std::map<std::uint32_t, std::shared_ptr<KernelObject>> objects_;
    std::uint32_t next_ = kFirstHandle;
};

} // namespace host
