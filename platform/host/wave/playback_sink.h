// Where the simulated wave-out device's sound goes: counted, and, when a file is named, written
// there as raw PCM in the order played, so that a test can compare what came out with what
// went in.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace host {

class PlaybackSink {
public:
    PlaybackSink() = default;
    ~PlaybackSink();
    PlaybackSink(const PlaybackSink&) = delete;
    PlaybackSink& operator=(const PlaybackSink&) = delete;

    // Starts writing `path` afresh (host path); empty stops writing. False when the file cannot
    // be created.
    bool SetFile(const std::string& path);
    const std::string& File() const { return path_; }
    // Each played piece reaches the file at once, so a test can read it while the device runs.
    void Play(std::span<const std::uint8_t> bytes);
    std::uint64_t PlayedBytes() const { return played_; }
    // No file, nothing played.
    void Reset();

private:
    std::FILE* file_ = nullptr;
    std::string path_;
    std::uint64_t played_ = 0;
};

} // namespace host
