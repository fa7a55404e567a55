// FFmpeg's and ALSA's work as a plugin of the simulator, quorvix-media.so beside the program: the
// camera's sources (a webcam, a file, a graph), the wave devices on a sound card, the screen's
// video (--record-screen) and the conversion of a wave-in source file of another format than
// the device's. FFmpeg brings some two hundred libraries, four fifths of a process's memory at
// its start and most of its start-up time; a run that needs none of these loads none of them.
// The plugin holds no state of the platform's: what it makes talks to the drivers through the
// interfaces below only.
//
// A program that links the plugin's code in (the device tests, the benchmarks, the fuzz
// targets: quorvix_devices) uses that code and loads nothing.
#pragma once

#include <memory>
#include <string>

#include "platform/host/devices/camera_source_option.h"
#include "platform/host/devices/screen_video_encoder.h"
#include "platform/host/drivers/frame_source.h"
#include "platform/host/wave/sample_conversion.h"
#include "platform/host/wave/wave_file_header.h"
#include "platform/host/wave/wave_stream.h"
#include "platform/waveform.h"

namespace host {

// What the plugin offers, from its one entry point.
struct MediaPlugin {
    // kMediaPluginVersion of the plugin's build: a plugin of another build is refused.
    int version;
    // FfmpegFrameSource::Open: the source that `option` names, or null with `error`.
    std::unique_ptr<FrameSource> (*openCamera)(const CameraSourceOption& option,
                                               bool simulatedClock, std::string& error);
    // AlsaWaveBackend::Create: the wave devices on the ALSA PCM `pcm`, or null with `error`.
    std::shared_ptr<WaveBackend> (*openAlsa)(const std::string& pcm, std::string& error);
    // StartFfmpegScreenEncoder: the screen's video into `path`, or null with `error`.
    std::unique_ptr<ScreenVideoEncoder> (*startScreenEncoder)(const std::string& path, int width,
                                                              int height, int framesPerSecond,
                                                              std::string& error);
    // OpenFfmpegSampleConversion: `from`'s samples into `to`, or null with `why`.
    std::unique_ptr<SampleConversion> (*openSampleConversion)(const WaveFileHeader& from,
                                                              const WAVEFORMATEX& to,
                                                              std::string& why);
};

// Changes whenever MediaPlugin or what its functions take or give changes.
inline constexpr int kMediaPluginVersion = 1;
inline constexpr const char* kMediaPluginFile = "quorvix-media.so";
// The environment variable that names the plugin's path when it is not beside the program (a
// program copied elsewhere, a test of a missing plugin).
inline constexpr const char* kMediaPluginVariable = "QUORVIX_MEDIA_PLUGIN";
// The entry point: extern "C" const MediaPlugin* QuorvixMediaPlugin().
inline constexpr const char* kMediaPluginEntry = "QuorvixMediaPlugin";

// The plugin's code linked into this program, else the plugin loaded (from kMediaPluginVariable's
// path, else the running program's folder) the first time it is asked for and kept loaded until
// the process ends. Null with `error` ("cannot load the media plugin: " and the file and the
// reason) when it cannot be loaded; every later call says the same.
const MediaPlugin* LoadMediaPlugin(std::string& error);

} // namespace host
