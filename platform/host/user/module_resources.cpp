/*
 * Keeps the parsed resource images of the registered modules and answers the program's resource
 * calls from them. A public call such as LoadStringW leads to a host function that holds the
 * registry's one lock while it looks things up. Found resources, icons and accelerator tables are
 * handed out as numbers, each kind from its own base, that index the registry's lists, so such a
 * handle is range-checked and not followed as a pointer. Loaded bytes are different: the program
 * gets their address in the image, which FindModuleResourceAt can turn back into a resource.
 */
#include "platform/host/user/module_resources.h"

#include <algorithm>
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

// The bases lie 0x00100000 apart, so with steps of 4 the first two ranges each hold 262144 handles
// before the next begins. A handle of one kind is then below the base or past the count of another
// kind, and IndexOf refuses it.
constexpr std::uint32_t kHandleStep = 4;
constexpr std::uint32_t kFirstResourceHandle = 0x00C00000;
constexpr std::uint32_t kFirstIconHandle = 0x00D00000;
constexpr std::uint32_t kFirstAcceleratorHandle = 0x00E00000;

// One image and the handle it is registered under. Registering the same handle again swaps `file`
// in place, so the module keeps its position in the list, which decides what a null handle names.
struct Module {
    HINSTANCE instance = nullptr;
    ResourceFile file;
};

// Registered modules and what the program loaded from them. One lock for all of it: loading is
// rare and short.
class ModuleRegistry {
public:
    static ModuleRegistry& Instance() {
        // Allocated once and not deleted, so the registry can still be used while static objects
        // are destroyed at exit.
        static ModuleRegistry* instance = new ModuleRegistry();
        return *instance;
    }

    void ResetModules() {
        std::lock_guard guard(lock);
        // `found` points at records inside the modules, so the two lists must be emptied together.
        // Accelerator tables stay, since they hold parsed entries and no pointers into a module.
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
        // A null handle means the module registered first; with no module registered the answer is
        // null, which callers must check.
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

    // Not recursive: the two Reset methods take it themselves and must not be called with it held,
    // while FindModule and RecordOf expect the caller to hold it.
    std::mutex lock;
    // Held by pointer so that a Module does not move when the vector grows; `found` keeps
    // addresses of records inside it.
    std::vector<std::unique_ptr<Module>> modules;
    std::vector<const ResourceRecord*> found; // HRSRC values index this
    // A module's handle and the ordinal of its icon group. No pointer into the image is kept, so
    // these entries outlast a replaced image.
    std::vector<std::pair<HINSTANCE, std::uint16_t>> icons;
    std::vector<std::vector<Accelerator>> accelerators;
};

ModuleRegistry& Registry() {
    return ModuleRegistry::Instance();
}

// A name or type argument: an ordinal, "#123" for an ordinal, or a string.
ResourceId IdOf(LPCWSTR name) {
    // This test must come first: an ordinal is a small number in the place of a pointer, and
    // reading it as text would touch an invalid address. Null passes it too and would become
    // ordinal 0, so the public calls refuse null names.
    if (IS_INTRESOURCE(name)) {
        return ResourceId(static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(name)));
    }
    std::wstring text = name;
    // "#123" builds 1, 12, 123 and gives ordinal 123. "#" alone, "#12a" and "#65536" stay strings.
    if (text.size() > 1 && text[0] == L'#') {
        std::uint32_t value = 0;
        bool digits = true;
        for (std::size_t i = 1; i < text.size() && digits; ++i) {
            digits = text[i] >= L'0' && text[i] <= L'9';
            value = value * 10 + static_cast<std::uint32_t>(text[i] - L'0');
            // Stopping above 0xFFFF also keeps `value` from overflowing on a long run of digits.
            // For a character that is not a digit the sum is meaningless, but `digits` is already
            // false and the value is dropped.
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
    // A value wider than 32 bits was not issued here. It becomes 0, which lies below the handle
    // bases, so IndexOf rejects it instead of matching on its low half.
    return raw > 0xFFFFFFFFu ? 0 : static_cast<std::uint32_t>(raw);
}

template <class T>
T HandleOf(std::uint32_t value) {
    return reinterpret_cast<T>(static_cast<std::uintptr_t>(value));
}

// Index of a handle issued from `first` in steps; empty when it is none of them.
std::optional<std::size_t> IndexOf(const void* handle, std::uint32_t first, std::size_t count) {
    const std::uint32_t value = ValueOf(handle);
    // With `first` 0x00C00000, the handle 0x00C00008 is 8 past the base and gives index 2, valid
    // only if `count` is at least 3. 0x00C00006 is not a multiple of the step and is refused.
    if (value < first || (value - first) % kHandleStep != 0) {
        return std::nullopt;
    }
    const std::size_t index = (value - first) / kHandleStep;
    return index < count ? std::optional<std::size_t>(index) : std::nullopt;
}

// The index of `value` in `list`, where it is put at the end when it is not there yet: a handle
// stays the same however often the program asks for the same thing.
template <class T>
std::size_t IndexAdding(std::vector<T>& list, const T& value) {
    // A linear search, so the cost grows with the number of different things loaded, not with the
    // number of calls.
    const auto at = std::find(list.begin(), list.end(), value);
    if (at != list.end()) {
        return static_cast<std::size_t>(at - list.begin());
    }
    list.push_back(value);
    return list.size() - 1;
}

// The caller holds the registry's lock and must keep it while it uses the record, because
// RegisterModule can replace the records.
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
    // Parsed before the lock is taken and before the registry changes, so an image that fails to
    // parse leaves an earlier registration of the same handle as it was.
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
            // Matched by address, which works because LoadResource hands out the record's own data
            // pointer. Empty records are skipped, so a null `data` matches nothing. Only the start
            // of a resource is found, not an address inside it.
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
    // Returns a copy, so the caller can go through the entries after the lock is released.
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

namespace {

WindowResult<HRSRC> FindModuleResource(HMODULE module, LPCWSTR name, LPCWSTR type) {
    auto& registry = Registry();
    std::lock_guard guard(registry.lock);
    const Module* found = registry.FindModule(module);
    if (found == nullptr) {
        return Failure<HRSRC>(WindowError::BadResourceData, nullptr);
    }
    const ResourceId typeId = IdOf(type);
    const ResourceRecord* record = found->file.Find(typeId, IdOf(name));
    if (record == nullptr) {
        // The lookup failed; a pass over the records tells a type that the module lacks altogether
        // from a type it has without this name, as the two are reported as different errors.
        bool typeKnown = false;
        for (const auto& other : found->file.Records()) {
            typeKnown = typeKnown || other.type == typeId;
        }
        return Failure<HRSRC>(
            typeKnown ? WindowError::NoSuchResource : WindowError::NoSuchResourceType, nullptr);
    }
    const std::size_t index = IndexAdding(registry.found, record);
    return HandleOf<HRSRC>(kFirstResourceHandle + static_cast<std::uint32_t>(index) * kHandleStep);
}

// The loaded resource is the module's own bytes, as on the phone where resources are mapped
// with the module: LockResource gives the same address, and nothing needs freeing.
WindowResult<std::span<const unsigned char>> ResourceBytes(HRSRC resource) {
    auto& registry = Registry();
    std::lock_guard guard(registry.lock);
    const ResourceRecord* record = RecordOf(resource);
    if (record == nullptr) {
        return Failure<std::span<const unsigned char>>(WindowError::NoSuchObject, {});
    }
    // The span outlives the lock because it refers to the image passed to RegisterModule, not to
    // storage of the registry.
    return record->data;
}

WindowResult<int> LoadModuleString(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax) {
    // The text is taken out under the lock, and the copy to the program's buffer is made after the
    // lock is released.
    std::wstring text;
    {
        auto& registry = Registry();
        std::lock_guard guard(registry.lock);
        const Module* module = registry.FindModule(instance);
        if (module == nullptr) {
            buffer[0] = L'\0';
            return Failure<int>(WindowError::BadResourceData, 0);
        }
        text = LoadResourceString(module->file, static_cast<std::uint16_t>(id));
    }
    // Leaves room for the terminator: ten characters with bufferMax 4 copy three. bufferMax 1
    // writes only the terminator and returns 0. It must be at least 1, since 0 would wrap to a
    // huge size; LoadStringW checks this.
    const std::size_t count = std::min(text.size(), static_cast<std::size_t>(bufferMax) - 1);
    std::copy_n(text.begin(), count, buffer);
    buffer[count] = L'\0';
    // An empty text counts as a string that is not there. The buffer is already terminated, so the
    // program reads an empty string in that case as well.
    if (text.empty()) {
        return Failure<int>(WindowError::NoSuchResource, 0);
    }
    return static_cast<int>(count);
}

WindowResult<HICON> LoadModuleIcon(HINSTANCE instance, LPCWSTR name) {
    const ResourceId id = IdOf(name);
    auto& registry = Registry();
    std::lock_guard guard(registry.lock);
    const Module* module = registry.FindModule(instance);
    // The system's own icons (a null instance on the phone) are not offered.
    if (module == nullptr || instance == nullptr || !id.IsOrdinal() ||
        module->file.Find(kResourceTypeGroupIcon, id) == nullptr) {
        return Failure<HICON>(WindowError::NoSuchResource, nullptr);
    }
    // Keyed by module and ordinal, so loading the same icon twice gives the same handle.
    const std::size_t index =
        IndexAdding(registry.icons, std::pair<HINSTANCE, std::uint16_t>{instance, id.Ordinal()});
    return HandleOf<HICON>(kFirstIconHandle + static_cast<std::uint32_t>(index) * kHandleStep);
}

WindowResult<HACCEL> LoadModuleAccelerators(HINSTANCE instance, LPCWSTR name) {
    auto& registry = Registry();
    std::lock_guard guard(registry.lock);
    const Module* module = registry.FindModule(instance);
    const auto data = module == nullptr
                          ? std::span<const unsigned char>()
                          : module->file.FindData(kResourceTypeAccelerator, IdOf(name));
    if (data.empty()) {
        return Failure<HACCEL>(WindowError::NoSuchResource, nullptr);
    }
    auto entries = ParseAcceleratorTable(data);
    if (!entries) {
        return Failure<HACCEL>(WindowError::BadResourceData, nullptr);
    }
    // Unlike icons, a table loaded twice is stored twice and gets two handles: the first load
    // gives 0x00E00000, the next 0x00E00004. Tables stay until ResetAccelerators.
    registry.accelerators.push_back(std::move(*entries));
    return HandleOf<HACCEL>(kFirstAcceleratorHandle +
                            static_cast<std::uint32_t>(registry.accelerators.size() - 1) *
                                kHandleStep);
}

} // namespace

} // namespace host

// Each call checks its arguments and makes one call of the registry above.

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
    if (name == nullptr || type == nullptr) {
        return host::Answer(host::Failure<HRSRC>(host::WindowError::BadArgument, nullptr));
    }
    return host::Answer(host::FindModuleResource(module, name, type));
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) {
    const auto bytes = host::Answer(host::ResourceBytes(resource));
    // On failure the span is empty and the program gets null. The module argument is unused
    // because the HRSRC alone names the record. The cast only fits the API's type: the bytes are
    // the registered image itself.
    return const_cast<unsigned char*>(bytes.data());
}

LPVOID LockResource(HGLOBAL resource) {
    return resource;
}

DWORD SizeofResource(HMODULE, HRSRC resource) {
    // An unknown handle gives the size of an empty span, 0.
    return static_cast<DWORD>(host::Answer(host::ResourceBytes(resource)).size());
}

int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax) {
    // LoadModuleString narrows the id to 16 bits, so without this check 0x10001 would load string
    // 1.
    if (buffer == nullptr || bufferMax <= 0 || id > 0xFFFF) {
        return host::Answer(host::Failure<int>(host::WindowError::BadArgument, 0));
    }
    return host::Answer(host::LoadModuleString(instance, id, buffer, bufferMax));
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
    if (name == nullptr) {
        return host::Answer(host::Failure<HICON>(host::WindowError::BadArgument, nullptr));
    }
    return host::Answer(host::LoadModuleIcon(instance, name));
}

HACCEL LoadAcceleratorsW(HINSTANCE instance, LPCWSTR name) {
    if (name == nullptr) {
        return host::Answer(host::Failure<HACCEL>(host::WindowError::BadArgument, nullptr));
    }
    return host::Answer(host::LoadModuleAccelerators(instance, name));
}
