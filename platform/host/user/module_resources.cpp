#include "platform/host/user/module_resources.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/host/resources/res_file.h"
#include "platform/host/resources/string_table.h"
#include "platform/host/user/window_error.h"
#include "platform/host/user/window_manager.h"

namespace host {

namespace {

constexpr std::uint32_t kHandleStep = 4;
constexpr std::uint32_t kFirstResourceHandle = 0x00C00000;
constexpr std::uint32_t kFirstIconHandle = 0x00D00000;
constexpr std::uint32_t kFirstAcceleratorHandle = 0x00E00000;

struct Module {
    HINSTANCE instance = nullptr;
    ResourceFile file;
};

// Registered modules and what the program loaded from them. One lock for all of it: loading is
// rare and short.
class ModuleRegistry {
public:
    static ModuleRegistry& Instance() {
        static ModuleRegistry* instance = new ModuleRegistry();
        return *instance;
    }

    void ResetModules() {
        std::lock_guard guard(lock);
        modules.clear();
        found.clear();
        icons.clear();
    }
    void ResetAccelerators() {
        std::lock_guard guard(lock);
        accelerators.clear();
    }

    // Under the lock.
    const Module* FindModule(HINSTANCE instance) const {
        if (instance == nullptr) {
            return modules.empty() ? nullptr : modules.front().get();
        }
        for (const auto& module : modules) {
            if (module->instance == instance) {
                return module.get();
            }
        }
        return nullptr;
    }

    std::mutex lock;
    std::vector<std::unique_ptr<Module>> modules;
    std::vector<const ResourceRecord*> found; // HRSRC values index this
    std::vector<std::pair<HINSTANCE, std::uint16_t>> icons;
    std::vector<std::vector<Accelerator>> accelerators;
};

ModuleRegistry& Registry() {
    return ModuleRegistry::Instance();
}

// A name or type argument: an ordinal, "#123" for an ordinal, or a string.
ResourceId IdOf(LPCWSTR name) {
    if (IS_INTRESOURCE(name)) {
        return ResourceId(static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(name)));
    }
    std::wstring text = name;
    if (text.size() > 1 && text[0] == L'#') {
        std::uint32_t value = 0;
        bool digits = true;
        for (std::size_t i = 1; i < text.size() && digits; ++i) {
            digits = text[i] >= L'0' && text[i] <= L'9';
            value = value * 10 + static_cast<std::uint32_t>(text[i] - L'0');
            digits = digits && value <= 0xFFFF;
        }
        if (digits) {
            return ResourceId(static_cast<std::uint16_t>(value));
        }
    }
    return ResourceId(std::move(text));
}

std::uint32_t ValueOf(const void* handle) {
    const auto raw = reinterpret_cast<std::uintptr_t>(handle);
    return raw > 0xFFFFFFFFu ? 0 : static_cast<std::uint32_t>(raw);
}

template <class T>
T HandleOf(std::uint32_t value) {
    return reinterpret_cast<T>(static_cast<std::uintptr_t>(value));
}

// Index of a handle issued from `first` in steps; empty when it is none of them.
std::optional<std::size_t> IndexOf(const void* handle, std::uint32_t first, std::size_t count) {
    const std::uint32_t value = ValueOf(handle);
    if (value < first || (value - first) % kHandleStep != 0) {
        return std::nullopt;
    }
    const std::size_t index = (value - first) / kHandleStep;
    return index < count ? std::optional<std::size_t>(index) : std::nullopt;
}

const ResourceRecord* RecordOf(HRSRC resource) {
    auto& registry = Registry();
    const auto index = IndexOf(resource, kFirstResourceHandle, registry.found.size());
    return index ? registry.found[*index] : nullptr;
}

} // namespace

void ResetModules() {
    Registry().ResetModules();
}

void ResetAccelerators() {
    Registry().ResetAccelerators();
}

bool RegisterModule(HINSTANCE instance, std::span<const unsigned char> resImage) {
    auto file = ResourceFile::Parse(resImage);
    if (!file) {
        return false;
    }
    auto& registry = Registry();
    std::lock_guard guard(registry.lock);
    for (auto& module : registry.modules) {
        if (module->instance == instance) {
            // Resources found in the old image die with it.
            module->file = std::move(*file);
            registry.found.clear();
            return true;
        }
    }
    registry.modules.push_back(std::make_unique<Module>(Module{instance, std::move(*file)}));
    return true;
}

std::optional<ModuleResource> FindModuleResourceAt(const void* data) {
    auto& registry = Registry();
    std::lock_guard guard(registry.lock);
    for (const auto& module : registry.modules) {
        for (const auto& record : module->file.Records()) {
            if (!record.data.empty() && record.data.data() == data && record.type.IsOrdinal()) {
                ModuleResource found;
                found.type = record.type.Ordinal();
                if (record.name.IsOrdinal()) {
                    found.id = record.name.Ordinal();
                }
                found.bytes = record.data;
                return found;
            }
        }
    }
    return std::nullopt;
}

std::optional<std::vector<Accelerator>> AcceleratorEntries(HACCEL table) {
    auto& registry = Registry();
    std::lock_guard guard(registry.lock);
    const auto index = IndexOf(table, kFirstAcceleratorHandle, registry.accelerators.size());
    if (!index) {
        return std::nullopt;
    }
    return registry.accelerators[*index];
}

std::optional<std::uint16_t> IconResourceId(HICON icon) {
    auto& registry = Registry();
    std::lock_guard guard(registry.lock);
    const auto index = IndexOf(icon, kFirstIconHandle, registry.icons.size());
    if (!index) {
        return std::nullopt;
    }
    return registry.icons[*index].second;
}

} // namespace host

using host::ModuleRegistry;

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
    if (name == nullptr || type == nullptr) {
        host::SetLastErrorFor(host::WindowError::BadArgument);
        return nullptr;
    }
    auto& registry = host::Registry();
    std::lock_guard guard(registry.lock);
    const host::Module* found = registry.FindModule(module);
    if (found == nullptr) {
        host::SetLastErrorFor(host::WindowError::BadResourceData);
        return nullptr;
    }
    const host::ResourceId typeId = host::IdOf(type);
    const host::ResourceRecord* record = found->file.Find(typeId, host::IdOf(name));
    if (record == nullptr) {
        bool typeKnown = false;
        for (const auto& other : found->file.Records()) {
            typeKnown = typeKnown || other.type == typeId;
        }
        host::SetLastErrorFor(typeKnown ? host::WindowError::NoSuchResource
                                        : host::WindowError::NoSuchResourceType);
        return nullptr;
    }
    for (std::size_t i = 0; i < registry.found.size(); ++i) {
        if (registry.found[i] == record) {
            return host::HandleOf<HRSRC>(host::kFirstResourceHandle +
                                         static_cast<std::uint32_t>(i) * host::kHandleStep);
        }
    }
    registry.found.push_back(record);
    return host::HandleOf<HRSRC>(host::kFirstResourceHandle +
                                 static_cast<std::uint32_t>(registry.found.size() - 1) *
                                     host::kHandleStep);
}

// The loaded resource is the module's own bytes, as on the phone where resources are mapped
// with the module: LockResource gives the same address, and nothing needs freeing.
HGLOBAL LoadResource(HMODULE, HRSRC resource) {
    auto& registry = host::Registry();
    std::lock_guard guard(registry.lock);
    const host::ResourceRecord* record = host::RecordOf(resource);
    if (record == nullptr) {
        host::SetLastErrorFor(host::WindowError::NoSuchObject);
        return nullptr;
    }
    return const_cast<unsigned char*>(record->data.data());
}

LPVOID LockResource(HGLOBAL resource) {
    return resource;
}

DWORD SizeofResource(HMODULE, HRSRC resource) {
    auto& registry = host::Registry();
    std::lock_guard guard(registry.lock);
    const host::ResourceRecord* record = host::RecordOf(resource);
    if (record == nullptr) {
        host::SetLastErrorFor(host::WindowError::NoSuchObject);
        return 0;
    }
    return static_cast<DWORD>(record->data.size());
}

int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax) {
    if (buffer == nullptr || bufferMax <= 0 || id > 0xFFFF) {
        host::SetLastErrorFor(host::WindowError::BadArgument);
        return 0;
    }
    std::wstring text;
    {
        auto& registry = host::Registry();
        std::lock_guard guard(registry.lock);
        const host::Module* module = registry.FindModule(instance);
        if (module == nullptr) {
            host::SetLastErrorFor(host::WindowError::BadResourceData);
            buffer[0] = L'\0';
            return 0;
        }
        text = host::LoadResourceString(module->file, static_cast<std::uint16_t>(id));
    }
    if (text.empty()) {
        host::SetLastErrorFor(host::WindowError::NoSuchResource);
    }
    const std::size_t count = std::min(text.size(), static_cast<std::size_t>(bufferMax) - 1);
    std::copy_n(text.begin(), count, buffer);
    buffer[count] = L'\0';
    return static_cast<int>(count);
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
    if (name == nullptr) {
        host::SetLastErrorFor(host::WindowError::BadArgument);
        return nullptr;
    }
    const host::ResourceId id = host::IdOf(name);
    auto& registry = host::Registry();
    std::lock_guard guard(registry.lock);
    const host::Module* module = registry.FindModule(instance);
    // The system's own icons (a null instance on the phone) are not offered.
    if (module == nullptr || instance == nullptr || !id.IsOrdinal() ||
        module->file.Find(host::kResourceTypeGroupIcon, id) == nullptr) {
        host::SetLastErrorFor(host::WindowError::NoSuchResource);
        return nullptr;
    }
    const std::pair<HINSTANCE, std::uint16_t> key{instance, id.Ordinal()};
    std::size_t index = 0;
    while (index < registry.icons.size() && registry.icons[index] != key) {
        ++index;
    }
    if (index == registry.icons.size()) {
        registry.icons.push_back(key);
    }
    return host::HandleOf<HICON>(host::kFirstIconHandle +
                                 static_cast<std::uint32_t>(index) * host::kHandleStep);
}

HACCEL LoadAcceleratorsW(HINSTANCE instance, LPCWSTR name) {
    if (name == nullptr) {
        host::SetLastErrorFor(host::WindowError::BadArgument);
        return nullptr;
    }
    auto& registry = host::Registry();
    std::lock_guard guard(registry.lock);
    const host::Module* module = registry.FindModule(instance);
    const auto data = module == nullptr
                          ? std::span<const unsigned char>()
                          : module->file.FindData(host::kResourceTypeAccelerator, host::IdOf(name));
    if (data.empty()) {
        host::SetLastErrorFor(host::WindowError::NoSuchResource);
        return nullptr;
    }
    auto entries = host::ParseAcceleratorTable(data);
    if (!entries) {
        host::SetLastErrorFor(host::WindowError::BadResourceData);
        return nullptr;
    }
    registry.accelerators.push_back(std::move(*entries));
    return host::HandleOf<HACCEL>(host::kFirstAcceleratorHandle +
                                  static_cast<std::uint32_t>(registry.accelerators.size() - 1) *
                                      host::kHandleStep);
}
