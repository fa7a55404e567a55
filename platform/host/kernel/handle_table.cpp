/*
 * Maps handle values to shared kernel objects under one lock.
 */
#include "platform/host/kernel/handle_table.h"

namespace host {

// Values run 0x100, 0x104, 0x108 and so on; removal never gives one back.
std::uint32_t HandleTable::Insert(std::shared_ptr<KernelObject> object) {
    std::lock_guard guard(lock_);
    const std::uint32_t handle = next_;
    next_ += kHandleStep;
    objects_.emplace(handle, std::move(object));
    return handle;
}

// The shared pointer keeps the object alive for the caller even if another thread removes the
// handle meanwhile.
std::shared_ptr<KernelObject> HandleTable::Find(std::uint32_t handle) const {
    std::lock_guard guard(lock_);
    auto it = objects_.find(handle);
    return it == objects_.end() ? nullptr : it->second;
}

// Hands the table's reference to the caller, so a destructor does not run under the lock. OnClose
// is left to the caller.
std::shared_ptr<KernelObject> HandleTable::Remove(std::uint32_t handle) {
    std::lock_guard guard(lock_);
    auto it = objects_.find(handle);
    if (it == objects_.end()) {
        return nullptr;
    }
    auto object = std::move(it->second);
    objects_.erase(it);
    return object;
}

void HandleTable::Clear() {
    std::map<std::uint32_t, std::shared_ptr<KernelObject>> old;
    {
        std::lock_guard guard(lock_);
        old.swap(objects_);
        next_ = kFirstHandle;
    }
    // Objects are destroyed outside the lock: a file object closes its descriptor here.
}

std::size_t HandleTable::Count() const {
    std::lock_guard guard(lock_);
    return objects_.size();
}

} // namespace host
