// What the phone is doing, as its debug output tells it: a recording with its seconds, the
// audio loopback, the video's frame rate. The desktop window shows it in its title; a headless
// interactive run prints it on standard error when it changes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace sim {

class PhoneStatus {
public:
    // Reads the debug lines written since the last call; true when the summary changed.
    bool Update();
    // "recording 3 s, loopback running, video 30 fps"; empty when the phone is idle.
    std::string Summary() const;

private:
    void Line(const std::string& line);

    std::size_t read_ = 0; // bytes of the debug output looked at
    std::string partial_;  // a line not yet ended
    std::optional<std::uint64_t> recordingSince_;
    bool loopback_ = false;
    bool video_ = false;
    std::optional<int> frameRate_;
    std::string shown_;
};

} // namespace sim
