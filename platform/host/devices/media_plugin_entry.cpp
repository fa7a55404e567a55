// The media plugin's entry point (media_plugin.h).
#include "platform/host/devices/alsa_wave_backend.h"
#include "platform/host/devices/ffmpeg_frame_source.h"
#include "platform/host/devices/ffmpeg_sample_conversion.h"
#include "platform/host/devices/ffmpeg_screen_encoder.h"
#include "platform/host/devices/media_plugin.h"

namespace {

// Matches the signature of MediaPlugin::openCamera.
std::unique_ptr<host::FrameSource> OpenCamera(const host::CameraSourceOption& option,
                                              bool simulatedClock, std::string& error) {
    return host::FfmpegFrameSource::Open(option, simulatedClock, error);
}

std::shared_ptr<host::WaveBackend> OpenAlsa(const std::string& pcm, std::string& error) {
    return host::AlsaWaveBackend::Create(pcm, error);
}

// The initialisers follow MediaPlugin's member order, with the version first: the loader compares
// it before it hands the table out.
constexpr host::MediaPlugin kPlugin{host::kMediaPluginVersion, OpenCamera, OpenAlsa,
                                    host::StartFfmpegScreenEncoder,
                                    host::OpenFfmpegSampleConversion};

} // namespace

// extern "C" keeps the plain name that the loader looks up through kMediaPluginEntry, and the
// default visibility keeps that symbol exported even under a build that hides the others.
extern "C" __attribute__((visibility("default"))) const host::MediaPlugin* QuorvixMediaPlugin() {
    return &kPlugin;
}
