// Finds the media plugin (media_plugin.h): linked in, or loaded from the program's folder.
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "platform/host/devices/media_plugin.h"
#include "platform/host/loaded_library.h"

// Defined by the plugin's code (media_plugin_entry.cpp) where a program links it in; null in a
// program that loads the plugin instead.
extern "C" const host::MediaPlugin* QuorvixMediaPlugin() __attribute__((weak));

namespace host {

namespace {

struct LoadedPlugin {
    std::unique_ptr<LoadedLibrary> library;
    const MediaPlugin* plugin = nullptr;
    std::string error; // why it could not be loaded
};

// Where the plugin is: kMediaPluginVariable's value, else beside the running program.
bool FindPlugin(std::string& path, std::string& error) {
    const char* named = std::getenv(kMediaPluginVariable);
    if (named != nullptr && *named != '\0') {
        path = named;
        return true;
    }
    std::error_code failure;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failure);
    if (failure) {
        error =
            "cannot load the media plugin: the program's folder is not known: " + failure.message();
        return false;
    }
    path = (program.parent_path() / kMediaPluginFile).string();
    return true;
}

LoadedPlugin Load() {
    LoadedPlugin loaded;
    if (QuorvixMediaPlugin != nullptr) {
        loaded.plugin = QuorvixMediaPlugin();
        return loaded;
    }
    std::string path;
    if (!FindPlugin(path, loaded.error)) {
        return loaded;
    }
    std::string why;
    loaded.library = LoadedLibrary::Open(path, why);
    if (!loaded.library) {
        loaded.error = "cannot load the media plugin: " + why;
        return loaded;
    }
    using Entry = const MediaPlugin* (*)();
    const auto entry = reinterpret_cast<Entry>(loaded.library->Symbol(kMediaPluginEntry, why));
    const MediaPlugin* plugin = entry != nullptr ? entry() : nullptr;
    if (plugin == nullptr) {
        loaded.error = "cannot load the media plugin: " + path + " has no entry point: " + why;
    } else if (plugin->version != kMediaPluginVersion) {
        loaded.error = "cannot load the media plugin: " + path + " is of another build (version " +
                       std::to_string(plugin->version) + ", not " +
                       std::to_string(kMediaPluginVersion) + ")";
    } else {
        loaded.plugin = plugin;
    }
    return loaded;
}

} // namespace

const MediaPlugin* LoadMediaPlugin(std::string& error) {
    // Loaded once, by whichever thread asks first (the wave-in device's or the simulator's), and
    // kept for the process's life: the sources and converters it makes live in the drivers until
    // the end.
    static const LoadedPlugin* const loaded = new LoadedPlugin(Load());
    if (loaded->plugin == nullptr) {
        error = loaded->error;
    }
    return loaded->plugin;
}

} // namespace host
