/*
 * Turns the phone's debug output into a one-line summary of its state. Update takes the text
 * written since its last call, cuts it into lines and hands each to Line, which sets the
 * recording, loopback and video fields by the line's opening words. Summary then words those
 * fields, and Update tells whether the wording changed.
 */
#include "simulator/phone_status.h"

#include <cstdlib>

#include "platform/host/kernel/debug_output.h"
#include "platform/host/kernel/scheduler.h"

namespace sim {

namespace {

bool Starts(const std::string& line, const char* text) {
    return line.starts_with(text);
}

} // namespace

void PhoneStatus::Line(const std::string& line) {
    const std::uint64_t now = host::Scheduler::Instance().Now();
    if (Starts(line, "Recording ")) {
        // The clock when the line is read here, not when it was written, so the seconds count from
        // that Update.
        recordingSince_ = now;
    } else if (Starts(line, "Capture completed.") || Starts(line, "RecordWaveBuffer failed") ||
               Starts(line, "Unable to allocate")) {
        recordingSince_.reset();
    } else if (Starts(line, "appInit : Created hAudioInThread")) {
        loopback_ = true;
    } else if (Starts(line, "StopAudioLoopback")) {
        loopback_ = false;
    } else if (Starts(line, "MainVideo successful")) {
        video_ = true;
        frameRate_.reset();
    } else if (Starts(line, "FrameRate:")) {
        // The prefix is 10 characters long; atoi skips blanks after it and gives 0 when no number
        // follows.
        frameRate_ = std::atoi(line.c_str() + 10);
    } else if (Starts(line, "Receive hExitEvent!") || Starts(line, "Close Camera")) {
        video_ = false;
        frameRate_.reset();
    }
}

bool PhoneStatus::Update() {
    const std::string text = host::DebugLog::Instance().TextFrom(read_);
    read_ += text.size();
    partial_ += text;
    std::size_t start = 0;
    for (std::size_t end; (end = partial_.find('\n', start)) != std::string::npos;
         start = end + 1) {
        std::string line = partial_.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // The loopback's "$" marks run into the next line's text.
        const std::size_t marks = line.find_first_not_of('$');
        Line(marks == std::string::npos ? std::string() : line.substr(marks));
    }
    // start is now just past the last line end: of "ab\ncd" the loop handles "ab", and "cd" waits
    // for the next call.
    partial_.erase(0, start);
    // Compared even without new text, since a running recording changes its seconds with the
    // clock.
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
