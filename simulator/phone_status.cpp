#include "simulator/phone_status.h"

#include <algorithm>
#include <cstdlib>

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
// More of the log than this between two looks is not looked at.
constexpr std::size_t kMostPending = 1024 * 1024;

// What the log wrote since the last look, taken at once.
class Pending final : public TextSource {
public:
    Pending(std::mutex& lock, std::string& text) : lock_(lock), text_(text) {}
    std::string Read() override {
        std::string piece;
        std::lock_guard guard(lock_);
        piece.swap(text_);
        return piece;
    }

private:
    std::mutex& lock_;
    std::string& text_;
};

bool Tells(std::string_view line) {
    for (std::string_view start : kTelling) {
        if (line.starts_with(start)) {
            return true;
        }
    }
    return false;
}

} // namespace

PhoneStatus::PhoneStatus()
    : lines_(std::make_unique<Pending>(lock_, pending_), false, LineReader::End::MoreMayCome) {}

PhoneStatus::~PhoneStatus() {
    if (following_) {
        host::DebugLog::Instance().SetObserver(nullptr);
    }
}

void PhoneStatus::Follow() {
    following_ = true;
    host::DebugLog::Instance().SetObserver([this](std::string_view text) { Observe(text); });
}

// On the writing thread, under the log's lock: the text waits for the next Update.
// Each line's end is stamped with the clock then, so that a line is dated when it was written,
// not when it is looked at.
void PhoneStatus::Observe(std::string_view text) {
    const std::uint64_t now = host::Scheduler::Instance().Now();
    std::lock_guard guard(lock_);
    if (pending_.size() < kMostPending) {
        pending_ += text;
        for (const char c : text) {
            if (c == '\n') {
                lineTimes_.push_back(now);
            }
        }
    }
}

void PhoneStatus::Line(const std::string& line, std::uint64_t now) {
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
        frameRateDiffered_ = false;
    } else if (line.starts_with("FrameRate:")) {
        // A figure that flickers between two values (29, 30, 29) would make the status flap:
        // a new one is shown only when two windows in a row differ from the one shown.
        const int figure = std::atoi(line.c_str() + 10);
        if (!frameRate_ || (figure != *frameRate_ && frameRateDiffered_)) {
            frameRate_ = figure;
            frameRateDiffered_ = false;
        } else {
            frameRateDiffered_ = figure != *frameRate_;
        }
        frameRates_.push_back({now, figure}); // the graph takes every window's figure
    } else if (line.starts_with("Receive hExitEvent!") || line.starts_with("Close Camera")) {
        video_ = false;
        frameRate_.reset();
    }
}

bool PhoneStatus::Update() {
    const std::uint64_t now = host::Scheduler::Instance().Now();
    while (std::optional<std::string> line = lines_.Next()) {
        std::uint64_t written = now;
        {
            std::lock_guard guard(lock_);
            if (!lineTimes_.empty()) {
                written = lineTimes_.front();
                lineTimes_.pop_front();
            }
        }
        // The loopback's "$" marks run into the next line's text.
        const std::size_t marks = std::min(line->find_first_not_of('$'), line->size());
        if (Tells(std::string_view(*line).substr(marks))) {
            Line(line->substr(marks), written);
        }
        ++linesTaken_;
        recent_.push_back(std::move(*line));
        if (recent_.size() > kRecentLines) {
            recent_.pop_front();
        }
    }
    while (!frameRates_.empty() && frameRates_.front().at + kFrameRateSpanMs < now) {
        frameRates_.pop_front();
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
        // Milliseconds cut to whole seconds: 2999 gives 2.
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
