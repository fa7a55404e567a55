// A video file of the phone's screen, made of one picture after another (the simulator's
// --record-screen, simulator/screen_recording.h). FFmpeg's encoder behind it comes from the
// media plugin (media_plugin.h), loaded only when a recording starts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace host {

class ScreenVideoEncoder {
public:
    virtual ~ScreenVideoEncoder() = default;

    // Encodes `pixels`, the screen's width x height 0x00RRGGBB words, as frame `index` (its time
    // index / frames-per-second), and writes every packet that is ready. What went wrong, if
    // anything.
    virtual std::optional<std::string> Encode(const std::uint32_t* pixels, std::uint64_t index) = 0;
    // Writes what the encoder still holds and the file's end. What went wrong, if anything.
    virtual std::optional<std::string> Finish() = 0;
    // After a failure: the part of the file a failed write cut short is taken off, and what is
    // kept is put on the disk.
    virtual void KeepWholeFragments() = 0;
    // Puts the file on the disk.
    virtual void Sync() = 0;
};

} // namespace host
