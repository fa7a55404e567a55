#include "platform/host/loaded_library.h"

#include <dlfcn.h>

namespace host {

namespace {

std::string LoaderError() {
    const char* reason = dlerror();
    return reason != nullptr ? reason : "the loader gave no reason";
}

} // namespace

std::unique_ptr<LoadedLibrary> LoadedLibrary::Open(const std::string& path, std::string& error) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        error = LoaderError();
        return nullptr;
    }
    return std::unique_ptr<LoadedLibrary>(new LoadedLibrary(handle));
}

LoadedLibrary::~LoadedLibrary() {
    dlclose(handle_);
}

void* LoadedLibrary::Symbol(const char* name, std::string& error) const {
    dlerror(); // a symbol's address may be null: only the loader's error says it is missing
    void* address = dlsym(handle_, name);
    if (address == nullptr) {
        error = LoaderError();
    }
    return address;
}

} // namespace host
