/*
 * Connects the camera and then the sound as the options choose, and keeps a phrase on each for
 * display. A simulated choice returns early; any other asks the media plugin for a source or
 * backend, hands it over and records that in the trace. The phrases are shared by the whole file:
 * ConnectRealDevices sets them back first, and each changes only after its device is connected.
 */
#include "simulator/real_devices.h"

#include <memory>

#include "platform/host/devices/camera_source_option.h"
#include "platform/host/devices/media_plugin.h"
#include "platform/host/drivers/camera_driver.h"
#include "platform/host/drivers/device_registry.h"
#include "platform/host/trace.h"
#include "platform/host/wave/wave_service.h"
#include "simulator/desktop_window.h"

namespace sim {

namespace {

// What the window's title says of the devices in use.
std::string cameraInUse = "simulated camera";
std::string audioInUse = "simulated audio";

bool ConnectCamera(const std::string& choice, host::ClockMode mode, std::string& error) {
    host::CameraSourceOption option;
    if (!host::ParseCameraSource(choice, option, error)) {
        return false;
    }
    if (option.kind == host::CameraSourceOption::Kind::Pattern) {
        return true;
    }
    std::string why;
    const host::MediaPlugin* plugin = host::LoadMediaPlugin(why);
    // A plugin that did not load gives a null source too, so one test below covers both failures,
    // with the reason in `why`.
    auto source =
        plugin ? plugin->openCamera(option, mode == host::ClockMode::Simulated, why) : nullptr;
    if (!source) {
        error = "camera source '" + choice + "': " + why;
        return false;
    }
    // The cast gives null both for a missing device and for one of another type.
    auto* camera =
        dynamic_cast<host::CameraDriver*>(host::DeviceRegistry::Instance().FindDevice("CAM1:"));
    if (camera == nullptr) {
        error = "camera source '" + choice + "': no camera driver to put it behind";
        return false;
    }
    // The driver takes over the source here, after the last check, so a failure above leaves the
    // driver as it was.
    camera->SetFrameSource(std::move(source));
    host::Trace::Instance().Record("camera source " + choice);
    cameraInUse = "camera " + choice;
    return true;
}

// "alsa:hw" gives the PCM "hw"; "alsa" and "alsa:" are no longer than five characters and give
// "default".
bool ConnectAudio(const std::string& choice, host::ClockMode mode, std::string& error) {
    if (choice == "sim") {
        return true;
    }
    // "alsa" or "alsa:PCM"
    const std::string pcm = choice.size() > 5 ? choice.substr(5) : "default";
    // Refused before the plugin is loaded.
    if (mode == host::ClockMode::Simulated) {
        error = "audio '" + choice + "': a sound card needs the real clock (--clock real)";
        return false;
    }
    std::string why;
    const host::MediaPlugin* plugin = host::LoadMediaPlugin(why);
    auto backend = plugin ? plugin->openAlsa(pcm, why) : nullptr;
    if (!backend) {
        error = "audio '" + choice + "': " + why;
        return false;
    }
    host::WaveService::Instance().SetBackend(backend);
    host::Trace::Instance().Record("wave devices on " + backend->Name());
    audioInUse = "audio on ALSA " + pcm;
    return true;
}

} // namespace

bool ConnectRealDevices(const Options& options, host::ClockMode mode, std::string& error) {
    cameraInUse = "simulated camera";
    audioInUse = "simulated audio";
    // A camera that fails leaves the audio untried, so `error` holds one reason.
    return ConnectCamera(options.camera, mode, error) && ConnectAudio(options.audio, mode, error);
}

std::string BackendsInUse() {
    return cameraInUse + ", " + audioInUse;
}

} // namespace sim
