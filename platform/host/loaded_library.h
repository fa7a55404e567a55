// A shared library loaded at run time (dlopen), closed when its owner lets it go.
#pragma once

#include <memory>
#include <string>

namespace host {

class LoadedLibrary {
public:
    // Loads `path` with every symbol it needs bound at once, so that a missing one fails here;
    // its own symbols stay its own. Null with `error` (the loader's reason) when it cannot be.
    static std::unique_ptr<LoadedLibrary> Open(const std::string& path, std::string& error);
    ~LoadedLibrary();
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    // The address of the library's symbol `name`, or null with `error`.
    void* Symbol(const char* name, std::string& error) const;

private:
    explicit LoadedLibrary(void* handle) : handle_(handle) {}
    void* handle_;
};

} // namespace host
