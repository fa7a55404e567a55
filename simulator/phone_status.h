// What the phone is doing, as its debug output tells it: a recording with its seconds, the
// audio loopback, the video's frame rate (a new figure once two windows in a row have had it,
// so that a rate between two figures does not flap). The desktop window shows it in its title;
// a headless interactive run prints it on standard error when it changes.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/line_reader.h"

namespace sim {

class PhoneStatus {
public:
    PhoneStatus();
    ~PhoneStatus();
    PhoneStatus(const PhoneStatus&) = delete;
    PhoneStatus& operator=(const PhoneStatus&) = delete;

    // Follows the debug output from now on, line by line as it is written, so that the log
    // need not be kept for it.
    void Follow();
    // Takes in the debug lines written since the last call; true when the summary changed.
    bool Update();
    // "recording 3 s, loopback running, video 30 fps"; empty when the phone is idle.
    std::string Summary() const;

private:
    void Observe(std::string_view text);
    void Line(const std::string& line);

    std::mutex lock_;     // the text below, written on the program's threads
    std::string pending_; // the log's text since the last look
    LineReader lines_;    // its lines, as they come
    bool following_ = false;

    std::optional<std::uint64_t> recordingSince_;
    bool loopback_ = false;
    bool video_ = false;
    std::optional<int> frameRate_;   // the figure shown
    bool frameRateDiffered_ = false; // the last window's figure was another
    std::string shown_;
};

} // namespace sim
