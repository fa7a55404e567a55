// What the phone is doing, as its debug output tells it: a recording with its seconds, the
// audio loopback, the video's frame rate (a new figure once two windows in a row have had it,
// so that a rate between two figures does not flap). The desktop window shows it in its title;
// a headless interactive run prints it on standard error when it changes.
#pragma once

#include <cstdint>
#include <deque>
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

    // The log's newest lines as Update took them in, at most kRecentLines: the bench panel's
    // tail of the log; and how many lines it has taken in all.
    static constexpr std::size_t kRecentLines = 500;
    const std::deque<std::string>& RecentLines() const { return recent_; }
    std::uint64_t LinesTaken() const { return linesTaken_; }
    // The video thread's frame rates over the last minute of the phone's clock, each
    // "FrameRate:" line with when it came; and whether the video runs now.
    struct FrameRate {
        std::uint64_t at = 0; // the clock's milliseconds
        int fps = 0;
    };
    static constexpr std::uint64_t kFrameRateSpanMs = 60'000;
    const std::deque<FrameRate>& FrameRates() const { return frameRates_; }
    bool VideoRuns() const { return video_; }

private:
    void Observe(std::string_view text);
    // A line that tells the status, written at `now`.
    void Line(const std::string& line, std::uint64_t now);

    std::mutex lock_;                     // the text below, written on the program's threads
    std::string pending_;                 // the log's text since the last look
    std::deque<std::uint64_t> lineTimes_; // when each of its lines ended, in order
    LineReader lines_;                    // its lines, as they come
    bool following_ = false;

    std::optional<std::uint64_t> recordingSince_;
    bool loopback_ = false;
    bool video_ = false;
    std::optional<int> frameRate_;   // the figure shown
    bool frameRateDiffered_ = false; // the last window's figure was another
    std::string shown_;
    std::deque<std::string> recent_;
    std::uint64_t linesTaken_ = 0;
    std::deque<FrameRate> frameRates_;
};

} // namespace sim
