#include "simulator/phone_status.h"

#include <cstdlib>
#include <iterator>

#include "platform/host/kernel/debug_output.h"
#include "platform/host/kernel/scheduler.h"

namespace sim {

namespace {

// The starts of the lines the status is told by; no other line is held for it.
constexpr std::string_view kTelling[] = {
    "Recording ",
    "Capture completed.",
    "RecordWaveBuffer failed",
    "Unable to allocate",
    "appInit : Created hAudioInThread",
    "StopAudioLoopback",
    "MainVideo successful",
    "FrameRate:",
    "Receive hExitEvent!",
    "Close Camera",
};
// More than this many telling lines between two looks: the oldest are dropped.
constexpr std::size_t kMostHeld = 256;
// Of a line not yet ended only its start matters.
constexpr std::size_t kLongestStart = 256;

bool Tells(std::string_view line) {
    for (std::string_view start : kTelling) {
        if (line.starts_with(start)) {
            return true;
        }
    }
    return false;
}

} // namespace

PhoneStatus::~PhoneStatus() {
    if (following_) {
        host::DebugLog::Instance().SetObserver(nullptr);
    }
}

void PhoneStatus::Follow() {
    following_ = true;
    host::DebugLog::Instance().SetObserver([this](std::string_view text) { Observe(text); });
}

// On the writing thread, under the log's lock: the lines that tell something are held for the
// next Update. The loopback's "$" marks run into the next line's text and are dropped.
void PhoneStatus::Observe(std::string_view text) {
    std::lock_guard guard(lock_);
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view piece = text.substr(0, end);
        if (partial_.empty()) {
            piece.remove_prefix(std::min(piece.find_first_not_of('$'), piece.size()));
        }
        partial_.append(piece.substr(0, kLongestStart - std::min(kLongestStart, partial_.size())));
        if (end == std::string_view::npos) {
            return;
        }
        text.remove_prefix(end + 1);
        if (!partial_.empty() && partial_.back() == '\r') {
            partial_.pop_back();
        }
        if (Tells(partial_)) {
            if (lines_.size() >= kMostHeld) {
                lines_.erase(lines_.begin());
            }
            lines_.push_back(std::move(partial_));
        }
        partial_.clear();
    }
}

void PhoneStatus::Line(const std::string& line) {
    const std::uint64_t now = host::Scheduler::Instance().Now();
    if (line.starts_with("Recording ")) {
        recordingSince_ = now;
    } else if (line.starts_with("Capture completed.") ||
               line.starts_with("RecordWaveBuffer failed") ||
               line.starts_with("Unable to allocate")) {
        recordingSince_.reset();
    } else if (line.starts_with("appInit : Created hAudioInThread")) {
        loopback_ = true;
    } else if (line.starts_with("StopAudioLoopback")) {
        loopback_ = false;
    } else if (line.starts_with("MainVideo successful")) {
        video_ = true;
        frameRate_.reset();
    } else if (line.starts_with("FrameRate:")) {
        frameRate_ = std::atoi(line.c_str() + 10);
    } else if (line.starts_with("Receive hExitEvent!") || line.starts_with("Close Camera")) {
        video_ = false;
        frameRate_.reset();
    }
}

bool PhoneStatus::Update() {
    std::vector<std::string> lines;
    {
        std::lock_guard guard(lock_);
        lines.swap(lines_);
    }
    for (const std::string& line : lines) {
        Line(line);
    }
    const std::string summary = Summary();
    if (summary == shown_) {
        return false;
    }
    shown_ = summary;
    return true;
}

std::string PhoneStatus::Summary() const {
    std::string summary;
    auto add = [&summary](const std::string& part) {
        summary += (summary.empty() ? "" : ", ") + part;
    };
    if (recordingSince_) {
        const std::uint64_t seconds = (host::Scheduler::Instance().Now() - *recordingSince_) / 1000;
        add("recording " + std::to_string(seconds) + " s");
    }
    if (loopback_) {
        add("loopback running");
    }
    if (video_) {
        add(frameRate_ ? "video " + std::to_string(*frameRate_) + " fps" : "video starting");
    }
    return summary;
}

} // namespace sim
