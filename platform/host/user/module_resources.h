// The modules' resources as the program finds and loads them: FindResource, LoadResource,
// LockResource, SizeofResource, LoadString, LoadIcon and LoadAccelerators, on the .res image
// that the host registers for each module's instance handle.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/host/resources/accelerator_table.h"
#include "platform/user.h"

namespace host {

// Makes the resources in `resImage` (the image of a .res file, which must outlive the run) the
// resources of the module `instance`, as the phone's loader does when it maps the module. The
// first module registered is also the one a null module handle names. False when the image
// does not parse. ResetPlatform forgets every module.
bool RegisterModule(HINSTANCE instance, std::span<const unsigned char> resImage);

// Forget every registered module, and the accelerator tables loaded from them, for a new run.
void ResetModules();
void ResetAccelerators();

// A resource of some module whose bytes start at `data`.
struct ModuleResource {
    std::uint16_t type = 0;
    std::optional<std::uint16_t> id; // empty for a resource named by a string
    std::span<const unsigned char> bytes;
};
std::optional<ModuleResource> FindModuleResourceAt(const void* data);

// The entries of a loaded accelerator table; empty for an unknown handle.
std::optional<std::vector<Accelerator>> AcceleratorEntries(HACCEL table);

// The icon resource a LoadIcon handle stands for.
std::optional<std::uint16_t> IconResourceId(HICON icon);

} // namespace host
