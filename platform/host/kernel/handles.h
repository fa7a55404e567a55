// Conversions between the application's handles and the kernel's objects.
#pragma once

#include <memory>

#include "platform/host/kernel/scheduler.h"
#include "platform/win_types.h"

namespace host {

// GetCurrentThread's pseudo handle, (HANDLE)-2 as on the phone.
inline HANDLE CurrentThreadPseudoHandle() {
    return reinterpret_cast<HANDLE>(~std::uintptr_t{1});
}

inline HANDLE ToHandle(std::uint32_t value) {
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value));
}

// 0 for a handle the table cannot have issued (null, invalid, above 32 bits).
inline std::uint32_t ToValue(HANDLE handle) {
    const auto raw = reinterpret_cast<std::uintptr_t>(handle);
    return raw > 0xFFFFFFFFu ? 0 : static_cast<std::uint32_t>(raw);
}

inline std::shared_ptr<KernelObject> FindObject(HANDLE handle) {
    const std::uint32_t value = ToValue(handle);
    return value == 0 ? nullptr : Scheduler::Instance().Handles().Find(value);
}

template <class T>
std::shared_ptr<T> FindObjectAs(HANDLE handle, KernelObject::Kind kind) {
    auto object = FindObject(handle);
    if (!object || object->GetKind() != kind) {
        return nullptr;
    }
    return std::static_pointer_cast<T>(object);
}

inline HANDLE InsertObject(std::shared_ptr<KernelObject> object) {
    return ToHandle(Scheduler::Instance().Handles().Insert(std::move(object)));
}

// A waitable object named by `handle`; the current thread for its pseudo handle.
std::shared_ptr<Waitable> FindWaitable(HANDLE handle);

} // namespace host
